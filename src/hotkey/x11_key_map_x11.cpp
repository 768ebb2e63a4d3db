/*
 * Turns an X key into the Windows virtual-key code the chord matcher expects by trying rules in a
 * fixed order, the first match winning: letter keysyms of either case, the digit row by keycode,
 * digit keysyms, function keys, a table of named keys, and finally an offset keycode for anything
 * else.
 */
#include "hotkey/x11_key_map.h"

#include <X11/keysym.h>

namespace wisp {
namespace {

// Evdev keycodes (as every current X server uses) of the digit row, "1" to "9" then "0".
constexpr unsigned kDigitOneKeycode = 10;
constexpr unsigned kDigitZeroKeycode = 19;

}  // namespace

std::uint16_t vk_for_x11_key(unsigned long keysym, unsigned keycode) {
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<std::uint16_t>('A' + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<std::uint16_t>('A' + (keysym - XK_A));
  // Keycodes 10 to 18 give '1' to '9', so keycode 12 gives '1' + 2 = '3'. This comes before the
  // keysym test so that a layout whose digit row types other characters still yields digits.
  if (keycode >= kDigitOneKeycode && keycode < kDigitZeroKeycode) {
    return static_cast<std::uint16_t>('1' + (keycode - kDigitOneKeycode));
  }
  // Zero ends the row but comes before '1' in the code, so it cannot share the arithmetic above.
  if (keycode == kDigitZeroKeycode) return '0';
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<std::uint16_t>('0' + (keysym - XK_0));
  if (keysym >= XK_F1 && keysym <= XK_F12) {
    return static_cast<std::uint16_t>(0x70 + (keysym - XK_F1));
  }
  switch (keysym) {
    case XK_Control_L: return 0xA2;
    case XK_Control_R: return 0xA3;
    case XK_Shift_L: return 0xA0;
    case XK_Shift_R: return 0xA1;
    case XK_Alt_L:
    case XK_Meta_L: return 0xA4;
    case XK_Alt_R:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift: return 0xA5;
    case XK_Super_L: return 0x5B;
    case XK_Super_R: return 0x5C;
    case XK_BackSpace: return 0x08;
    case XK_Tab:
    case XK_ISO_Left_Tab: return 0x09;
    case XK_Return:
    case XK_KP_Enter: return 0x0D;
    case XK_Escape: return 0x1B;
    case XK_space: return 0x20;
    case XK_Prior: return 0x21;
    case XK_Next: return 0x22;
    case XK_End: return 0x23;
    case XK_Home: return 0x24;
    case XK_Left: return 0x25;
    case XK_Up: return 0x26;
    case XK_Right: return 0x27;
    case XK_Down: return 0x28;
    case XK_Insert: return 0x2D;
    case XK_Delete: return 0x2E;
    case XK_Caps_Lock: return 0x14;
    case XK_Num_Lock: return 0x90;
    case XK_Menu: return 0x5D;
    default: break;
  }
  // For example, an unmapped key with keycode 50 gives 0x100 + 50 = 0x132.
  return static_cast<std::uint16_t>(kFirstUnnamedVk + keycode);
}

}  // namespace wisp
