/*
 * Converts a HistoryEntry to and from JSON, and caps the text that history stores. Reading checks
 * that all six keys are present before it checks any type, and it stops at the first field that
 * fails.
 */
#include "settings/history_entry.h"

#include <fmt/format.h>

#include "base/json_fields.h"
#include "base/unicode_text.h"

namespace wisp {

nlohmann::ordered_json history_entry_to_json(const HistoryEntry& entry) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["id"] = entry.id;
  json["text"] = entry.text;
  json["createdUnixMs"] = entry.created_unix_ms;
  json["model"] = entry.model;
  json["cleaned"] = entry.cleaned;
  json["durationMs"] = entry.duration_ms;
  return json;
}

Result<HistoryEntry> history_entry_from_json(const nlohmann::ordered_json& json) {
  if (!json.is_object()) return wrong_json_type("history entry", "an object", json);
  for (const char* key : {"id", "text", "createdUnixMs", "model", "cleaned", "durationMs"}) {
    // Presence is checked first, so a missing field is named before any type error.
    if (!json.contains(key)) return fail(fmt::format("missing field `{}`", key));
  }
  HistoryEntry entry;
  // All six reads run when the list is built. The loop then returns the first failure in list
  // order.
  for (Status status :
       {read_json_string(json["id"], "id", entry.id),
        read_json_string(json["text"], "text", entry.text),
        read_json_int64(json["createdUnixMs"], "createdUnixMs", entry.created_unix_ms),
        read_json_string(json["model"], "model", entry.model),
        read_json_bool(json["cleaned"], "cleaned", entry.cleaned),
        read_json_int64(json["durationMs"], "durationMs", entry.duration_ms)}) {
    if (!status) return fail(status.error());
  }
  return entry;
}

std::string capped_history_text(std::string_view text) {
  if (count_scalars(text) <= kMaxHistoryTextChars) return std::string(text);
  // Text over the limit keeps its first 20000 scalars plus one ellipsis, so it holds at most 20001
  // characters.
  return take_scalars(text, kMaxHistoryTextChars) + "\u2026";
}

}  // namespace wisp
