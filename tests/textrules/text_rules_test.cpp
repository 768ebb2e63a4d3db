#include "textrules/text_rules.h"

#include <gtest/gtest.h>

namespace wisp {
namespace {

TEST(TextRules, WholeChain) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"so um I think uh we should go", "so I think we should go"},
      {"Um, hello", "hello"},
      {"um-hm umbrella", "um-hm umbrella"},
      {"hello comma world period", "hello, world."},
      // Tidying runs before the spoken punctuation, so the doubled comma stays.
      {"Hello, comma world", "Hello,, world"},
      {"line\n\nbreaks   go", "line breaks go"},
      // A spoken mark after a correction counts among the words that follow it.
      {"  um send it to John uh scratch that to Mary period ", "send to Mary."},
      {"dear Sam comma new paragraph thanks , bye", "dear Sam,\n\nthanks, bye"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply_text_rules(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace wisp
