/*
 * Builds the label of a hotkey from its modifier names and its key's display name.
 */
#include "hotkey/hotkey_label.h"

#include <vector>

#include "base/unicode_text.h"
#include "hotkey/key_vocabulary.h"

namespace wisp {

std::string hotkey_label(const Hotkey& hotkey) {
  std::vector<std::string> parts;
  for (Modifier modifier : kModifiers) {
    if (requires_modifier(hotkey, modifier)) parts.emplace_back(modifier_name(modifier));
  }
  if (hotkey.key) parts.push_back(key_display_name(*hotkey.key));
  // Only a hotkey with no modifier and no key reaches this.
  if (parts.empty()) return "Not set";
  return join(parts, " + ");
}

}  // namespace wisp
