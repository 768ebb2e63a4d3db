#include "textrules/spoken_punctuation.h"

#include <gtest/gtest.h>

namespace wisp {
namespace {

TEST(SpokenPunctuation, Cases) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"hello comma world period", "hello, world."},
      {"Hello, comma world", "Hello,, world"},
      {"first line new line second line", "first line\nsecond line"},
      {"first new paragraph second", "first\n\nsecond"},
      {"what time is it question mark", "what time is it?"},
      // A quote mark joins the word before it; the next word gets a space.
      {"he said open quote hi close quote", "he said\" hi\""},
      {"a Comma. b COMMA c", "a, b, c"},
      {"wow exclamation point really exclamation mark", "wow! really!"},
      {"note colon x semicolon y full stop", "note: x; y."},
      {"wait dash what", "wait\u2014 what"},
      {"new line hello new line", "hello"},
      {"question new", "question new"},
      {"spread   out\twords", "spread out words"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply_spoken_punctuation(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace wisp
