// The text that names a hotkey to the user: "Ctrl + Win", "Ctrl + Alt + Page Down".
#pragma once

#include <string>

#include "hotkey/hotkey.h"

namespace wisp {

// Modifiers in the order Ctrl, Alt, Shift, Win, then the key's display name,
// joined by " + "; "Not set" when there is nothing to show.
std::string hotkey_label(const Hotkey& hotkey);

}  // namespace wisp
