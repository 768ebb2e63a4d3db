// The JSON form of the settings, shared by the settings file and the commands.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "settings/settings.h"

namespace wisp {

// Exactly the thirteen keys in declaration order; absent values are null.
nlohmann::ordered_json settings_to_json(const Settings& settings);

// Keys may come in any order; a missing key takes its default and an unknown key
// is skipped. A wrong type, or null where none is allowed, is an error naming the
// key. Reading does not validate.
Result<Settings> settings_from_json(const nlohmann::ordered_json& json);

// Parses JSON text into settings; a key given twice in the record or in one of
// its hotkeys is an error ("duplicate field ..."), elsewhere (inside a value the
// settings do not read) it is not.
Result<Settings> read_settings_json(std::string_view text);

// The text forms: pretty (two-space indent, as in the settings file) and compact
// (as the commands send it). Text that is not UTF-8 is written with U+FFFD.
std::string settings_to_pretty_text(const Settings& settings);
std::string settings_to_compact_text(const Settings& settings);

}  // namespace wisp
