/*
 * Feeds compact_for_log a table of inputs. Each run of white space, including a no-break space,
 * becomes one space, and the ends are trimmed. The result is then cut to 220 characters, not
 * bytes, and an ellipsis is appended.
 */
#include "cleanup/compact_for_log.h"

#include <string>

#include <gtest/gtest.h>

namespace wisp {
namespace {

// Builds multi-byte input so the cut can be checked in characters: 221 copies of "é" are 442
// bytes, and 220 of them survive.
std::string repeat(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// In the last case, 219 x and "  yz" collapse to 222 characters. Keeping 220 of them leaves the
// space before the ellipsis, so nothing is trimmed after the cut.
TEST(CompactForLog, CollapsesWhiteSpaceThenCuts) {
  const struct {
    std::string text, expected;
  } cases[] = {
      {"", ""},
      {"  a \n\t b\u00a0 c  ", "a b c"},
      {"a" + std::string(300, ' ') + "b", "a b"},
      {std::string(220, 'x'), std::string(220, 'x')},
      {std::string(221, 'x'), std::string(220, 'x') + "…"},
      {repeat("é", 221), repeat("é", 220) + "…"},
      {std::string(219, 'x') + "  yz", std::string(219, 'x') + " …"},
  };
  for (const auto& c : cases) EXPECT_EQ(compact_for_log(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace wisp
