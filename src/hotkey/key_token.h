// What the keyboard listener makes of one virtual-key code: a modifier, or a key
// name. Left and right modifiers are one token; keys outside the vocabulary get
// "vk:{code}", which is never a trigger but still counts as another key held.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hotkey/hotkey.h"

namespace wisp {

struct KeyToken {
  std::optional<Modifier> modifier = std::nullopt;  // set for Ctrl, Alt, Shift and Win
  std::string key = {};  // the key name otherwise: "a", "f5", "pageup", "vk:93"

  bool is_modifier() const { return modifier.has_value(); }
  bool operator==(const KeyToken&) const = default;
};

KeyToken modifier_token(Modifier modifier);
KeyToken key_token(std::string name);

// The token of a Windows virtual-key code (VK_ values; other platforms map their
// keys onto the same codes).
KeyToken key_token_for_vk(std::uint16_t vk);

}  // namespace wisp
