/*
 * Maps a Windows virtual-key code to a KeyToken. Modifier codes, left and right variants included,
 * become modifier tokens. Other codes become lower-case key names, with a numbered fallback for
 * unlisted codes.
 */
#include "hotkey/key_token.h"

#include <utility>

#include <fmt/format.h>

namespace wisp {

KeyToken modifier_token(Modifier modifier) { return KeyToken{.modifier = modifier}; }

KeyToken key_token(std::string name) { return KeyToken{.key = std::move(name)}; }

KeyToken key_token_for_vk(std::uint16_t vk) {
  switch (vk) {
    case 0x10:  // VK_SHIFT
    case 0xA0:  // VK_LSHIFT
    case 0xA1:  // VK_RSHIFT
      return modifier_token(Modifier::Shift);
    case 0x11:  // VK_CONTROL
    case 0xA2:  // VK_LCONTROL
    case 0xA3:  // VK_RCONTROL
      return modifier_token(Modifier::Ctrl);
    case 0x12:  // VK_MENU
    case 0xA4:  // VK_LMENU
    case 0xA5:  // VK_RMENU
      return modifier_token(Modifier::Alt);
    case 0x5B:  // VK_LWIN
    case 0x5C:  // VK_RWIN
      return modifier_token(Modifier::Win);
    case 0x08:
      return key_token("backspace");
    case 0x09:
      return key_token("tab");
    case 0x0D:
      return key_token("enter");
    case 0x1B:
      return key_token("esc");
    case 0x20:
      return key_token("space");
    case 0x21:
      return key_token("pageup");
    case 0x22:
      return key_token("pagedown");
    case 0x23:
      return key_token("end");
    case 0x24:
      return key_token("home");
    case 0x25:
      return key_token("left");
    case 0x26:
      return key_token("up");
    case 0x27:
      return key_token("right");
    case 0x28:
      return key_token("down");
    case 0x2D:
      return key_token("insert");
    case 0x2E:
      return key_token("delete");
    default:
      break;
  }
  // Digit codes equal their ASCII characters, so 0x35 gives "5".
  if (vk >= 0x30 && vk <= 0x39) return key_token(std::string(1, static_cast<char>(vk)));
  // Letter codes are the upper-case ASCII letters; 0x56 ('V') becomes "v", matching the lower-case
  // trigger names.
  if (vk >= 0x41 && vk <= 0x5A) return key_token(std::string(1, static_cast<char>(vk - 'A' + 'a')));
  // Function keys are numbered from one: 0x74 - 0x6F gives "f5", and 0x7B gives "f12".
  if (vk >= 0x70 && vk <= 0x7B) return key_token(fmt::format("f{}", vk - 0x6F));
  // Any other code keeps its number in decimal, so 93 gives "vk:93"; no trigger name starts with
  // "vk:".
  return key_token(fmt::format("vk:{}", vk));
}

}  // namespace wisp
