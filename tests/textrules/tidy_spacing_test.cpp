#include "textrules/tidy_spacing.h"

#include <gtest/gtest.h>

namespace wisp {
namespace {

TEST(TidySpacing, Cases) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"  hello    world \n", "hello world"},
      {"hello , world .", "hello, world."},
      {"wait ! what ? yes ; no : maybe", "wait! what? yes; no: maybe"},
      {"a,,,, b", "a, b"},
      {"a , , b", "a, b"},
      {", ; : hello", "hello"},
      {",,,", ""},
      {"one ,\ntwo", "one,\ntwo"},
      // Only plain spaces are merged; other white space inside the text stays.
      {"a\u00A0\u00A0b", "a\u00A0\u00A0b"},
  };
  for (const auto& c : cases) EXPECT_EQ(tidy_spacing(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace wisp
