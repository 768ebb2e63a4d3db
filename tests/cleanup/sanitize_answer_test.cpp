/*
 * Checks what sanitize_answer strips from around a model's answer: surrounding white space, a code
 * fence whose opening line ends in a newline, one pair of enclosing quotes, and one short first
 * line that reads as a preamble. The table also shows where each rule stops. An opening fence with
 * text on the same line stays, and a lone quote stays. "We said:" stays because it isn't matched
 * as a preamble, and an answer with no newline is never split.
 */
#include "cleanup/sanitize_answer.h"

#include <gtest/gtest.h>

namespace wisp {
namespace {

TEST(SanitizeAnswer, StripsWrapping) {
  const struct {
    const char* answer;
    const char* expected;
  } cases[] = {
      {"  We should ship it Friday.\n", "We should ship it Friday."},
      {"```text\nWe should ship it Friday.\n```", "We should ship it Friday."},
      {"```\n  Ship it.  \n```\n", "Ship it."},
      {"```Ship it.```", "```Ship it."},
      {"```", ""},
      {"```text\nShip it.", "Ship it."},
      {"\"We should ship it Friday.\"", "We should ship it Friday."},
      {"\" Ship it. \"", "Ship it."},
      {"\"", "\""},
      {"\"\"", ""},
      {"```\n\"Ship it.\"\n```", "Ship it."},
      {"Here is the corrected transcript:\nWe should ship it Friday.", "We should ship it Friday."},
      {"HERE'S THE TEXT . :\nShip it.\nThen rest.", "Ship it.\nThen rest."},
      {"Sure, here you go.\n\nShip it.", "Ship it."},
      {"Output\r\nShip it.", "Ship it."},
      {"Sure we should ship it Friday.", "Sure we should ship it Friday."},
      {"We said:\nShip it.", "We said:\nShip it."},
      // A long first line is content, whatever it begins with.
      {"Sure thing, and then we decided that the whole release should wait for the last fixes\n"
       "to land.",
       "Sure thing, and then we decided that the whole release should wait for the last fixes\n"
       "to land."},
      // Only one preamble line is dropped.
      {"Here is:\nOutput:\nShip it.", "Output:\nShip it."},
  };
  // The table has no names, so the answer itself is streamed to identify a failing case.
  for (const auto& c : cases) EXPECT_EQ(sanitize_answer(c.answer), c.expected) << c.answer;
}

TEST(SanitizeAnswer, PreambleLimitIsEightyCharacters) {
  // 80 characters (in more bytes) after trailing marks are removed: still a preamble.
  const std::string eighty = "here is " + std::string(71, 'x') + "é";
  EXPECT_EQ(sanitize_answer(eighty + " ::..\nShip it."), "Ship it.");
  // One more letter makes 81 characters, which is past the limit, so the first line counts as
  // content and the answer comes back unchanged.
  EXPECT_EQ(sanitize_answer(eighty + "y\nShip it."), eighty + "y\nShip it.");
}

}  // namespace
}  // namespace wisp
