// The JSON form of a hotkey: {"ctrl": .., "alt": .., "shift": .., "win": .., "key": ..}.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "hotkey/hotkey.h"

namespace wisp {

// The five members in order; `key` is null for a modifier-only hotkey.
nlohmann::ordered_json hotkey_to_json(const Hotkey& hotkey);

// Reads a hotkey object. A missing member takes the value of default_hotkey(),
// so {} is Ctrl + Win; unknown members are ignored; a wrong type or a null
// modifier is an error whose message names `path` ("`hotkey.ctrl` should be ...").
// A key that is a single upper-case letter is folded to lower case (the listener
// only ever sees lower-case names); other names are kept as written.
Result<Hotkey> hotkey_from_json(const nlohmann::ordered_json& value,
                                std::string_view path = "hotkey");

// Parses JSON text into a hotkey; a member given twice is an error.
Result<Hotkey> read_hotkey_json(std::string_view text);

}  // namespace wisp
