// The hotkey record shared by the dictation hotkey and the paste-again hotkey:
// which modifiers must be held, and optionally one trigger key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wisp {

enum class Modifier { Ctrl, Alt, Shift, Win };

// The modifiers in display and JSON order.
inline constexpr Modifier kModifiers[] = {Modifier::Ctrl, Modifier::Alt, Modifier::Shift,
                                          Modifier::Win};

struct Hotkey {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool win = false;
  // A name from the key vocabulary; none makes a modifier-only hotkey.
  std::optional<std::string> key = std::nullopt;

  bool operator==(const Hotkey&) const = default;
};

// Ctrl + Win with no key: held to dictate.
Hotkey default_hotkey();
// Ctrl + Win + V: pastes the last take again.
Hotkey default_paste_hotkey();

bool requires_modifier(const Hotkey& hotkey, Modifier modifier);
int modifier_count(const Hotkey& hotkey);
// "Ctrl", "Alt", "Shift" or "Win".
std::string_view modifier_name(Modifier modifier);

}  // namespace wisp
