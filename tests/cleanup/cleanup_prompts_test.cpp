/*
 * Tests the punctuate, correct and translate token limits, which are counted in characters of the
 * text.
 */
#include "cleanup/cleanup_prompts.h"

#include <string>

#include <gtest/gtest.h>

namespace wisp {
namespace {

TEST(TokenLimits, ScaleWithCharactersAndCap) {
  const struct {
    std::string text;
    std::uint32_t punctuate, correct, translate;
  } cases[] = {
      {"", 48, 96, 96},
      {"a", 48, 96, 96},
      {"0123456789", 53, 101, 101},
      // 11 characters in 13 bytes: counted in characters.
      {"héllo wörld", 53, 101, 101},
      {std::string(544, 'x'), 320, 320, 368},
      {std::string(448, 'x'), 272, 320, 320},
      {std::string(608, 'x'), 320, 320, 400},
      {std::string(5000, 'x'), 320, 320, 400},
  };
  // The expected values fit bases of 48, 96 and 96 plus half the character count rounded down,
  // capped at 320, 320 and 400. For example, 448 characters give 48 + 224 = 272, and 608 give 96 +
  // 304 = 400 for translate.
  for (const auto& c : cases) {
    EXPECT_EQ(punctuate_token_limit(c.text), c.punctuate) << c.text.size();
    EXPECT_EQ(correct_token_limit(c.text), c.correct) << c.text.size();
    EXPECT_EQ(translate_token_limit(c.text), c.translate) << c.text.size();
  }
}

}  // namespace
}  // namespace wisp
