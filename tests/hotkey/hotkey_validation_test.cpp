/*
 * Checks three things: validate_hotkey, which returns nothing for a usable hotkey or else the
 * first rule it breaks as a message; hotkey_label, which builds display text; and
 * is_trigger_key_name, the set of accepted key names.
 */
#include "hotkey/hotkey_validation.h"

#include <gtest/gtest.h>

#include "hotkey/hotkey_label.h"
#include "hotkey/key_vocabulary.h"

namespace wisp {
namespace {

// With exactly one modifier and a key, only the key-name rule can decide the result.
Hotkey ctrl_with(const char* key) { return Hotkey{.ctrl = true, .key = key}; }

constexpr const char* kNoModifier = "Use at least one modifier (Ctrl, Alt, Shift, or Win).";
constexpr const char* kOneModifier =
    "A modifier-only hotkey needs two modifiers, for example Ctrl + Win.";

// The modifier rules are checked before the key. Only a single letter is case-folded, so "V"
// passes while "F5" and "PageUp" fail, and f-keys must be f1 to f12 with no leading zero.
TEST(HotkeyValidation, RulesInOrder) {
  const struct {
    Hotkey hotkey;
    std::optional<std::string> message;
  } cases[] = {
      {default_hotkey(), std::nullopt},
      {default_paste_hotkey(), std::nullopt},
      {Hotkey{.key = "not a key"}, kNoModifier},  // no modifier wins over the key
      {Hotkey{}, kNoModifier},
      {Hotkey{.win = true}, kOneModifier},
      {Hotkey{.ctrl = true, .alt = true, .shift = true, .win = true}, std::nullopt},
      {Hotkey{.shift = true, .key = "a"}, std::nullopt},
      {ctrl_with("V"), std::nullopt},  // either case for a single letter
      {ctrl_with("7"), std::nullopt},
      {ctrl_with("f1"), std::nullopt},
      {ctrl_with("f12"), std::nullopt},
      {ctrl_with("pageup"), std::nullopt},
      {ctrl_with("esc"), std::nullopt},
      {ctrl_with("F5"), "\"F5\" can't be used as the hotkey trigger."},
      {ctrl_with("f13"), "\"f13\" can't be used as the hotkey trigger."},
      {ctrl_with("f0"), "\"f0\" can't be used as the hotkey trigger."},
      {ctrl_with("f01"), "\"f01\" can't be used as the hotkey trigger."},
      {ctrl_with("PageUp"), "\"PageUp\" can't be used as the hotkey trigger."},
      {ctrl_with("page up"), "\"page up\" can't be used as the hotkey trigger."},
      {ctrl_with(""), "\"\" can't be used as the hotkey trigger."},
      {ctrl_with("vk:93"), "\"vk:93\" can't be used as the hotkey trigger."},
      {ctrl_with("-"), "\"-\" can't be used as the hotkey trigger."},
      {ctrl_with("\xC3\xA9"), "\"\xC3\xA9\" can't be used as the hotkey trigger."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validate_hotkey(c.hotkey), c.message) << hotkey_label(c.hotkey);
  }
}

// Modifiers appear in a fixed order, Ctrl, Alt, Shift, Win, joined by " + ", followed by the key's
// display name. An empty hotkey reads "Not set", and names outside the vocabulary are still shown.
TEST(HotkeyLabel, ModifiersThenKeyDisplayName) {
  const struct {
    Hotkey hotkey;
    const char* label;
  } cases[] = {
      {default_hotkey(), "Ctrl + Win"},
      {default_paste_hotkey(), "Ctrl + Win + V"},
      {Hotkey{.ctrl = true, .alt = true, .key = "pagedown"}, "Ctrl + Alt + Page Down"},
      {Hotkey{.alt = true, .key = "space"}, "Alt + Space"},
      {Hotkey{.shift = true, .key = "f5"}, "Shift + F5"},
      {Hotkey{.shift = true, .win = true}, "Shift + Win"},
      {Hotkey{.ctrl = true, .alt = true, .shift = true, .win = true, .key = "7"},
       "Ctrl + Alt + Shift + Win + 7"},
      {Hotkey{}, "Not set"},
      {Hotkey{.key = "space"}, "Space"},
      {ctrl_with("backspace"), "Ctrl + Backspace"},
      {ctrl_with("f42"), "Ctrl + F42"},  // shown even though it is refused
      {ctrl_with("vk:93"), "Ctrl + vk:93"},
      {ctrl_with("\xC3\xA9"), "Ctrl + \xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(hotkey_label(c.hotkey), c.label);
}

// Accepted names are lowercase letters, digits, f1 to f12 and the listed named keys. Uppercase
// forms, padded or out-of-range f-keys, aliases such as "escape", vk names and modifier names are
// rejected.
TEST(KeyVocabulary, TriggerNamesAreExactlyTheListenerTokens) {
  for (const char* name :
       {"a",      "z",        "0",     "9",         "f1",     "f9",     "f10",  "f12",
        "space",  "tab",      "enter", "backspace", "delete", "insert", "home", "end",
        "pageup", "pagedown", "left",  "right",     "up",     "down",   "esc"}) {
    EXPECT_TRUE(is_trigger_key_name(name)) << name;
  }
  for (const char* name : {"", "A", "F1", "f0", "f13", "f01", "f1a", "Space", "vk:65", "ab",
                           "escape", "ctrl", "win"}) {
    EXPECT_FALSE(is_trigger_key_name(name)) << name;
  }
}

}  // namespace
}  // namespace wisp
