/*
 * Loads and saves history.json. A load parses strictly, refusing duplicate fields inside an entry,
 * skips entries that do not read, and gives an empty list when the file is missing or unreadable.
 * A save writes the whole list through replace_file_atomically. Its before-rename hook keeps a
 * "history.json.bad" copy of an old file that did not read completely, so entries the load dropped
 * survive the overwrite.
 */
#include "settings/history_file.h"

#include <string>
#include <system_error>

#include <fmt/format.h>

#include "base/strict_json.h"
#include "log/private_files.h"
#include "settings/atomic_file.h"
#include "settings/json_file.h"

namespace wisp {
namespace {

// Each entry is a record of its own: a field given twice in one is refused.
bool is_history_entry(std::string_view object_path) {
  // Matches "/0" or "/12", the top-level array elements; "/" and deeper paths such as "/0/x" do
  // not match.
  if (object_path.size() < 2 || object_path[0] != '/') return false;
  return object_path.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

struct HistoryText {
  std::vector<HistoryEntry> entries;
  bool complete = false;  // every entry of the text was read
};

HistoryText read_history_text(std::string_view text) {
  HistoryText read;
  const Result<nlohmann::ordered_json> json = parse_strict_json(text, is_history_entry);
  // Text that is not strict JSON, or not an array, gives no entries and counts as incomplete.
  if (!json || !json->is_array()) return read;
  read.complete = true;
  for (const auto& item : *json) {
    Result<HistoryEntry> entry = history_entry_from_json(item);
    if (entry) {
      read.entries.push_back(std::move(entry).value());
    } else {
      // One bad entry is skipped but marks the text incomplete, so the next save keeps a ".bad"
      // copy.
      read.complete = false;
    }
  }
  return read;
}

}  // namespace

std::vector<HistoryEntry> load_history(const std::filesystem::path& folder) {
  const Result<std::string> text = read_json_file_text(folder / "history.json");
  // A read failure gives an empty history rather than an error.
  if (!text) return {};
  return read_history_text(*text).entries;
}

Status save_history(const std::filesystem::path& folder, const std::vector<HistoryEntry>& entries) {
  std::error_code error;
  create_private_folders(folder, error);
  if (error) return fail(fmt::format("couldn't create the config folder: {}", error.message()));
  nlohmann::ordered_json json = nlohmann::ordered_json::array();
  for (const HistoryEntry& entry : entries) json.push_back(history_entry_to_json(entry));
  const std::string text =
      json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  const std::filesystem::path file = folder / "history.json";
  // Entries the load could not read would be lost with the file: keep it first.
  const auto keep_broken_file = [&] {
    return keep_unloadable_file(folder, file, [](std::string_view old_text) {
      return read_history_text(old_text).complete;
    });
  };
  // The hook runs once the new text is flushed and before the rename; if no copy can be kept, the
  // save fails and the old file stays.
  if (Status saved = replace_file_atomically(file, text, keep_broken_file); !saved) {
    return fail(fmt::format("couldn't save history: {}", saved.error()));
  }
  return {};
}

}  // namespace wisp
