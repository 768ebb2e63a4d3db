// The names a hotkey's trigger key may have, shared by validation, the label and
// the keyboard listener: "a"-"z", "0"-"9", "f1"-"f12" and fifteen named keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wisp {

// True for exactly the names the listener produces for trigger keys (all lower case).
bool is_trigger_key_name(std::string_view name);

// "space", "tab", "enter", ... "esc": the fifteen named keys, in lower case.
bool is_named_key(std::string_view name);

// The function key number of "f1".."f12", none otherwise ("f0", "f13", "f01", "F5").
std::optional<int> function_key_number(std::string_view name);

// How a key name is shown: "v" -> "V", "pagedown" -> "Page Down", "f12" -> "F12";
// a name that is none of these is shown unchanged.
std::string key_display_name(std::string_view name);

}  // namespace wisp
