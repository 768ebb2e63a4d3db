// X keys as the chord matcher knows them: a keysym (and the keycode, for the digit row) mapped
// onto the Windows virtual-key code of the same key, so that one matcher serves both
// platforms. Letters are read from their unshifted keysym, the digit row from its position,
// so that the hotkey keeps working on layouts where those keys type other characters.
#pragma once

#include <cstdint>

namespace wisp {

// Keys without a Windows counterpart get kFirstUnnamedVk + keycode: never a trigger, but
// still "another key held".
inline constexpr std::uint16_t kFirstUnnamedVk = 0x100;

// `keysym` is the key's level-0 keysym (an X KeySym value), `keycode` its X keycode.
std::uint16_t vk_for_x11_key(unsigned long keysym, unsigned keycode);

}  // namespace wisp
