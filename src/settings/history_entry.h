// One finished take kept in the history, and its JSON form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace wisp {

struct HistoryEntry {
  std::string id;                    // "id": "{unix ms}-{counter}"
  std::string text;                  // "text": the delivered text, capped
  std::int64_t created_unix_ms = 0;  // "createdUnixMs"
  std::string model;                 // "model": the speech model of the take
  bool cleaned = false;              // "cleaned": whether the cleanup pass was applied
  std::int64_t duration_ms = 0;      // "durationMs": how long the hotkey was held

  bool operator==(const HistoryEntry&) const = default;
};

inline constexpr std::size_t kMaxHistoryTextChars = 20000;

// The six keys in the order above.
nlohmann::ordered_json history_entry_to_json(const HistoryEntry& entry);
// All six keys are required; other keys are ignored.
Result<HistoryEntry> history_entry_from_json(const nlohmann::ordered_json& json);

// The text as stored: beyond kMaxHistoryTextChars characters, that many and "…".
std::string capped_history_text(std::string_view text);

}  // namespace wisp
