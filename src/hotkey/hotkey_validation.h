// Whether a hotkey can be used, and if not, the sentence that tells the user why.
#pragma once

#include <optional>
#include <string>

#include "hotkey/hotkey.h"

namespace wisp {

// None when the hotkey is valid; otherwise the message of the first rule it fails.
std::optional<std::string> validate_hotkey(const Hotkey& hotkey);

}  // namespace wisp
