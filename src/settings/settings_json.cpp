/*
 * Converts Settings to and from nlohmann::ordered_json. Writing sets the thirteen keys in
 * declaration order, and ordered_json keeps that order when dumped. Reading walks a table of key
 * and reader pairs; each lambda fills one member of a default Settings, so an absent key keeps its
 * default. read_settings_json first parses the text strictly, refusing repeated fields in the
 * objects that is_settings_record names, and then reads the result.
 */
#include "settings/settings_json.h"

#include <functional>
#include <string>

#include "base/json_fields.h"
#include "base/strict_json.h"
#include "hotkey/hotkey_json.h"

namespace wisp {
namespace {

using Json = nlohmann::ordered_json;

// A missing microphone is written as null rather than left out, so every key is always present.
Json optional_text(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Status read_hotkey(const Json& value, std::string_view path, Hotkey& out) {
  Result<Hotkey> hotkey = hotkey_from_json(value, path);
  if (!hotkey) return fail(hotkey.error());
  out = std::move(hotkey).value();
  return {};
}

// The settings record and its two hotkey records: their fields may not repeat.
bool is_settings_record(std::string_view object_path) {
  // The empty path is the top-level record. Objects at any other path may repeat a key without
  // error.
  return object_path.empty() || object_path == "/hotkey" || object_path == "/pasteHotkey";
}

}  // namespace

Json settings_to_json(const Settings& settings) {
  Json json = Json::object();
  json["hotkey"] = hotkey_to_json(settings.hotkey);
  json["microphone"] = optional_text(settings.microphone);
  json["model"] = settings.model;
  json["cleanupEnabled"] = settings.cleanup_enabled;
  json["language"] = settings.language;
  json["dictionary"] = settings.dictionary;
  json["launchAtStartup"] = settings.launch_at_startup;
  json["historyEnabled"] = settings.history_enabled;
  json["pasteHotkey"] = hotkey_to_json(settings.paste_hotkey);
  json["offlineModel"] = settings.offline_model;
  json["output"] = settings.output;
  json["verbatim"] = settings.verbatim;
  json["cleanupModel"] = settings.cleanup_model;
  return json;
}

Result<Settings> settings_from_json(const Json& json) {
  // A top-level value that is not an object, such as an array, is refused before any key is looked
  // at.
  if (!json.is_object()) return wrong_json_type("settings", "an object", json);
  Settings settings;
  using Reader = std::function<Status(const Json&, std::string_view)>;
  // std::function lets lambdas of different types share one array. Each lambda captures settings
  // by reference, and the bare key is passed as the path used in error messages.
  const std::pair<const char*, Reader> fields[] = {
      {"hotkey", [&](auto& v, auto path) { return read_hotkey(v, path, settings.hotkey); }},
      {"microphone",
       [&](auto& v, auto path) { return read_json_optional_string(v, path, settings.microphone); }},
      {"model", [&](auto& v, auto path) { return read_json_string(v, path, settings.model); }},
      {"cleanupEnabled",
       [&](auto& v, auto path) { return read_json_bool(v, path, settings.cleanup_enabled); }},
      {"language",
       [&](auto& v, auto path) { return read_json_string(v, path, settings.language); }},
      {"dictionary",
       [&](auto& v, auto path) { return read_json_string_list(v, path, settings.dictionary); }},
      {"launchAtStartup",
       [&](auto& v, auto path) { return read_json_bool(v, path, settings.launch_at_startup); }},
      {"historyEnabled",
       [&](auto& v, auto path) { return read_json_bool(v, path, settings.history_enabled); }},
      {"pasteHotkey",
       [&](auto& v, auto path) { return read_hotkey(v, path, settings.paste_hotkey); }},
      {"offlineModel",
       [&](auto& v, auto path) { return read_json_string(v, path, settings.offline_model); }},
      {"output", [&](auto& v, auto path) { return read_json_string(v, path, settings.output); }},
      {"verbatim", [&](auto& v, auto path) { return read_json_bool(v, path, settings.verbatim); }},
      {"cleanupModel",
       [&](auto& v, auto path) { return read_json_string(v, path, settings.cleanup_model); }},
  };
  // Keys are looked up in table order, not file order, so when several fields are wrong the one
  // reported is the first in declaration order. Keys missing from the table are never visited.
  for (const auto& [key, read] : fields) {
    const auto member = json.find(key);
    if (member == json.end()) continue;
    // The first field that fails ends the reading, and the partly filled record is discarded.
    if (Status status = read(*member, key); !status) return fail(status.error());
  }
  return settings;
}

Result<Settings> read_settings_json(std::string_view text) {
  Result<Json> json = parse_strict_json(text, is_settings_record);
  if (!json) return fail(json.error());
  return settings_from_json(*json);
}

std::string settings_to_pretty_text(const Settings& settings) {
  // This dumps with a two-space indent. With ensure_ascii false, non-ASCII text stays as UTF-8,
  // and the replace handler writes invalid UTF-8 as U+FFFD instead of throwing.
  return settings_to_json(settings).dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string settings_to_compact_text(const Settings& settings) {
  // An indent of -1 writes everything on one line with no added white space.
  return settings_to_json(settings).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace wisp
