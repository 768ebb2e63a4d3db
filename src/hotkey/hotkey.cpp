/*
 * Builds the two default hotkeys and answers questions about a hotkey's modifiers by kind, count
 * and name.
 */
#include "hotkey/hotkey.h"

namespace wisp {

Hotkey default_hotkey() { return Hotkey{.ctrl = true, .win = true}; }

Hotkey default_paste_hotkey() { return Hotkey{.ctrl = true, .win = true, .key = "v"}; }

bool requires_modifier(const Hotkey& hotkey, Modifier modifier) {
  switch (modifier) {
    case Modifier::Ctrl:
      return hotkey.ctrl;
    case Modifier::Alt:
      return hotkey.alt;
    case Modifier::Shift:
      return hotkey.shift;
    case Modifier::Win:
      return hotkey.win;
  }
  // Reached only for a value outside the four enumerators.
  return false;
}

int modifier_count(const Hotkey& hotkey) {
  int count = 0;
  // Counts over kModifiers, so the result is 0 to 4; Ctrl + Win gives 2.
  for (Modifier modifier : kModifiers) count += requires_modifier(hotkey, modifier) ? 1 : 0;
  return count;
}

std::string_view modifier_name(Modifier modifier) {
  switch (modifier) {
    case Modifier::Ctrl:
      return "Ctrl";
    case Modifier::Alt:
      return "Alt";
    case Modifier::Shift:
      return "Shift";
    case Modifier::Win:
      return "Win";
  }
  // Reached only for a value outside the four enumerators.
  return "";
}

}  // namespace wisp
