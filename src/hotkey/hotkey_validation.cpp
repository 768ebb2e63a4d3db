#include "hotkey/hotkey_validation.h"

#include <fmt/format.h>

#include "hotkey/key_vocabulary.h"

namespace wisp {
namespace {

// The vocabulary, plus a single upper-case letter (which the settings window
// never stores, but which names the same key).
bool accepted_trigger(const std::string& key) {
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return true;
  return is_trigger_key_name(key);
}

}  // namespace

std::optional<std::string> validate_hotkey(const Hotkey& hotkey) {
  const int modifiers = modifier_count(hotkey);
  if (modifiers == 0) return "Use at least one modifier (Ctrl, Alt, Shift, or Win).";
  if (hotkey.key) {
    if (!accepted_trigger(*hotkey.key)) {
      return fmt::format("\"{}\" can't be used as the hotkey trigger.", *hotkey.key);
    }
    return std::nullopt;
  }
  if (modifiers == 1) return "A modifier-only hotkey needs two modifiers, for example Ctrl + Win.";
  return std::nullopt;
}

}  // namespace wisp
