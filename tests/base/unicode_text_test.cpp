/*
 * Exercises the UTF-8 text helpers. They count and take whole scalar values, trim and split on
 * Unicode white space, and collapse white space before cutting to a character count with an
 * ellipsis. They also replace or reject bad sequences, convert from UTF-16 and change case for
 * ASCII letters only. Every length here is counted in characters, not bytes.
 */
#include "base/unicode_text.h"

#include <string>

#include <gtest/gtest.h>

namespace wisp {
namespace {

// Concatenates part the given number of times; zero or a negative count gives an empty string.
std::string repeat(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

TEST(UnicodeText, CountsAndTakesScalarValuesNotBytes) {
  const std::string accented = "\xC3\xA9\xC3\xA0\xE2\x80\xA6\xF0\x9F\x98\x80";  // é à … 😀
  EXPECT_EQ(count_scalars(accented), 4u);
  EXPECT_EQ(take_scalars(accented, 2), "\xC3\xA9\xC3\xA0");
  // Asking for more scalars than exist returns the whole text unchanged.
  EXPECT_EQ(take_scalars(accented, 10), accented);
  EXPECT_EQ(count_scalars("\xFF\xFE"), 2u);  // invalid bytes count one each
}

TEST(UnicodeText, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim("\xC2\xA0 hi there\t\xE3\x80\x80\n"), "hi there");
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim(""), "");
  // U+200B ZERO WIDTH SPACE is not White_Space.
  EXPECT_EQ(trim("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");
}

TEST(UnicodeText, SplitsWordsAtAnyWhiteSpace) {
  const std::vector<std::string> expected{"a", "b\xC3\xA9", "c"};
  EXPECT_EQ(split_words("  a\xC2\xA0\x62\xC3\xA9\n\n c "), expected);
  EXPECT_TRUE(split_words(" \t ").empty());
}

TEST(UnicodeText, CollapsesWhiteSpaceThenCutsWithAnEllipsis) {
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
  // The limit of 220 counts characters before the ellipsis. 221 x become 220 x plus an ellipsis,
  // and so do 221 two-byte letters, while text of exactly 220 stays whole. For 219 x followed by
  // two spaces and yz, collapsing leaves 222 characters, and the cut keeps the 220th, a space,
  // before the ellipsis.
  for (const auto& c : cases) {
    EXPECT_EQ(cut_with_ellipsis(collapse_white_space(c.text), 220), c.expected) << c.text;
  }
  // The service's own error message is cut without collapsing its white space.
  EXPECT_EQ(cut_with_ellipsis("a  b\nc", 4), "a  b…");
}

TEST(UnicodeText, ValidUtf8ReplacesEachBadSequence) {
  const struct {
    std::string bytes, expected;
  } cases[] = {
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC3", "\xEF\xBF\xBD"},  // cut inside a character
  };
  for (const auto& c : cases) {
    // The string_view and the std::string overloads must give the same repaired text.
    EXPECT_EQ(valid_utf8(std::string_view(c.bytes)), c.expected);
    EXPECT_EQ(valid_utf8(std::string(c.bytes)), c.expected);
  }
}

TEST(UnicodeText, StrictDecodingRejectsBadSequences) {
  std::u32string out;
  EXPECT_TRUE(decode_utf8_strict("ok \xE2\x80\xA6", out));
  EXPECT_EQ(out, U"ok \u2026");
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xE2\x80", "\x80", "\xF4\x90\x80\x80"}) {
    // Each of these byte sequences is malformed and must make decoding fail.
    EXPECT_FALSE(decode_utf8_strict(bad, out)) << bad;
  }
}

TEST(UnicodeText, DecodesUtf16WithSurrogatePairs) {
  EXPECT_EQ(utf16_to_utf8(u"a\u00e9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
  // A lone surrogate with no partner becomes one replacement character.
  EXPECT_EQ(utf16_to_utf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(UnicodeText, AsciiCaseHelpersLeaveOtherLettersAlone) {
  // Only ASCII letters change; bytes outside ASCII stay as they are.
  EXPECT_EQ(ascii_lower("AbC \xC3\x89"), "abc \xC3\x89");
  EXPECT_TRUE(equals_ignoring_ascii_case("Same", "sAME"));
  EXPECT_FALSE(equals_ignoring_ascii_case("same", "sam"));
}

}  // namespace
}  // namespace wisp
