#include "settings/history_file.h"

#include <string>
#include <system_error>

#include <fmt/format.h>

#include "base/strict_json.h"
#include "settings/atomic_file.h"
#include "settings/json_file.h"

namespace wisp {

std::vector<HistoryEntry> load_history(const std::filesystem::path& folder) {
  const Result<std::string> text = read_json_file_text(folder / "history.json");
  if (!text) return {};
  const Result<nlohmann::ordered_json> json = parse_strict_json(*text);
  if (!json || !json->is_array()) return {};
  std::vector<HistoryEntry> entries;
  for (const auto& item : *json) {
    Result<HistoryEntry> entry = history_entry_from_json(item);
    if (entry) entries.push_back(std::move(entry).value());
  }
  return entries;
}

Status save_history(const std::filesystem::path& folder, const std::vector<HistoryEntry>& entries) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(fmt::format("couldn't create the config folder: {}", error.message()));
  nlohmann::ordered_json json = nlohmann::ordered_json::array();
  for (const HistoryEntry& entry : entries) json.push_back(history_entry_to_json(entry));
  const std::string text =
      json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  if (Status saved = replace_file_atomically(folder / "history.json", text); !saved) {
    return fail(fmt::format("couldn't save history: {}", saved.error()));
  }
  return {};
}

}  // namespace wisp
