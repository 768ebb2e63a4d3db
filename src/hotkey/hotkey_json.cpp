/*
 * Converts hotkeys to and from their JSON object form. Fields are read onto a default hotkey, so
 * absent members keep default values, and each read error names the member's path.
 */
#include "hotkey/hotkey_json.h"

#include <fmt/format.h>

#include "base/json_fields.h"
#include "base/strict_json.h"
#include "base/unicode_text.h"

namespace wisp {

nlohmann::ordered_json hotkey_to_json(const Hotkey& hotkey) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["ctrl"] = hotkey.ctrl;
  json["alt"] = hotkey.alt;
  json["shift"] = hotkey.shift;
  json["win"] = hotkey.win;
  json["key"] = hotkey.key ? nlohmann::ordered_json(*hotkey.key) : nlohmann::ordered_json();
  return json;
}

Result<Hotkey> hotkey_from_json(const nlohmann::ordered_json& value, std::string_view path) {
  if (!value.is_object()) return wrong_json_type(path, "an object", value);
  // Starting from the default rather than an empty Hotkey makes a missing flag take Ctrl + Win's
  // value: {"alt": true} gives Ctrl + Alt + Win.
  Hotkey hotkey = default_hotkey();
  const struct {
    const char* name;
    bool* field;
  } flags[] = {
      {"ctrl", &hotkey.ctrl}, {"alt", &hotkey.alt}, {"shift", &hotkey.shift}, {"win", &hotkey.win}};
  for (const auto& flag : flags) {
    const auto member = value.find(flag.name);
    if (member == value.end()) continue;
    if (Status read = read_json_bool(*member, fmt::format("{}.{}", path, flag.name), *flag.field);
        !read) {
      return fail(read.error());
    }
  }
  if (const auto member = value.find("key"); member != value.end()) {
    if (Status read = read_json_optional_string(*member, fmt::format("{}.key", path), hotkey.key);
        !read) {
      return fail(read.error());
    }
  }
  // Only one-character keys are folded: "V" becomes "v", while "PageUp" stays as written.
  if (hotkey.key && hotkey.key->size() == 1) *hotkey.key = ascii_lower(*hotkey.key);
  return hotkey;
}

Result<Hotkey> read_hotkey_json(std::string_view text) {
  Result<nlohmann::ordered_json> json = parse_strict_json(text);
  // The path defaults to "hotkey", so errors read as "`hotkey.ctrl` ...".
  if (!json) return fail(json.error());
  return hotkey_from_json(*json);
}

}  // namespace wisp
