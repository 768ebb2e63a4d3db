/*
 * Checks key_token_for_vk, which maps virtual-key codes to tokens. Generic and left/right modifier
 * codes become modifier tokens, and known keys become vocabulary names. Any other code becomes
 * "vk:" followed by its decimal value. The second test checks this table against
 * is_trigger_key_name.
 */
#include "hotkey/key_token.h"

#include <gtest/gtest.h>

#include "hotkey/key_vocabulary.h"

namespace wisp {
namespace {

// Both the generic and the sided codes give the same modifier token. Unnamed codes use decimal,
// for example 0x7C gives vk:124 and 0xFFFF gives vk:65535.
TEST(KeyToken, VirtualKeyTable) {
  const struct {
    std::uint16_t vk;
    KeyToken token;
  } cases[] = {
      {0x10, modifier_token(Modifier::Shift)},
      {0xA1, modifier_token(Modifier::Shift)},
      {0x11, modifier_token(Modifier::Ctrl)},
      {0xA3, modifier_token(Modifier::Ctrl)},
      {0x12, modifier_token(Modifier::Alt)},
      {0xA5, modifier_token(Modifier::Alt)},
      {0x5B, modifier_token(Modifier::Win)},
      {0x5C, modifier_token(Modifier::Win)},
      {0x08, key_token("backspace")},
      {0x1B, key_token("esc")},
      {0x21, key_token("pageup")},
      {0x28, key_token("down")},
      {0x2E, key_token("delete")},
      {0x30, key_token("0")},
      {0x39, key_token("9")},
      {0x41, key_token("a")},
      {0x5A, key_token("z")},
      {0x70, key_token("f1")},
      {0x7B, key_token("f12")},
      {0x7C, key_token("vk:124")},
      {0x60, key_token("vk:96")},
      {0x5D, key_token("vk:93")},
      {0x2F, key_token("vk:47")},
      {0xFFFF, key_token("vk:65535")},
  };
  for (const auto& c : cases) EXPECT_EQ(key_token_for_vk(c.vk), c.token) << c.vk;
}

TEST(KeyToken, EveryNonModifierTokenIsATriggerExceptTheVkNames) {
  for (std::uint32_t vk = 0; vk <= 0xFF; ++vk) {
    const KeyToken token = key_token_for_vk(static_cast<std::uint16_t>(vk));
    // Modifier tokens carry no key name to check, so they are skipped.
    if (token.is_modifier()) continue;
    // Across codes 0 to 255, a "vk:" name is never a trigger, and every other non-modifier name
    // is.
    EXPECT_EQ(is_trigger_key_name(token.key), !token.key.starts_with("vk:")) << token.key;
  }
}

}  // namespace
}  // namespace wisp
