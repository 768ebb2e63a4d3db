// The running history: the entries newest first, behind their own mutex. Every
// change is saved to "history.json" while the mutex is held, so two saves never
// interleave. Safe to use from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "settings/history_entry.h"

namespace wisp {

inline constexpr std::size_t kMaxHistoryEntries = 50;

class HistoryList {
 public:
  explicit HistoryList(std::vector<HistoryEntry> entries = {});

  // Adds a finished take at the front (unless history is off), keeps the newest
  // kMaxHistoryEntries and saves. A failed save is logged; the entry stays in the list.
  void append_history(const std::filesystem::path& folder, bool history_enabled,
                      std::string_view text, std::string model, bool cleaned,
                      std::int64_t duration_ms);

  // Remove the entry with this id (nothing if there is none) or every entry, then
  // save; a failed save is returned as its message.
  Status delete_history_entry(const std::filesystem::path& folder, std::string_view id);
  Status clear_history(const std::filesystem::path& folder);

  std::vector<HistoryEntry> entries() const;

 private:
  mutable std::mutex mutex_;
  std::vector<HistoryEntry> entries_;
};

}  // namespace wisp
