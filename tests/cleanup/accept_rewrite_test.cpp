/*
 * Tests accept_rewrite, which judges one chat outcome against its transcript. The answer is first
 * stripped of a code fence or quotes, and then the text rules run on it, so a spoken comma or a
 * scratch-that correction inside the answer is resolved. A rejected answer yields the transcript's
 * rules text, a reason giving both lengths in characters, and the usable-rewrite notice. A failed
 * call yields the rules text and the call's own reason, with no notice.
 */
#include "cleanup/accept_rewrite.h"

#include <string>

#include <gtest/gtest.h>

#include "scripted_chat.h"
#include "textrules/text_rules.h"

namespace wisp {
namespace {

using test::completed;
using test::failed;

// "w1 w2 ... wN" from `first` to `last`.
std::string numbered_words(int first, int last) {
  std::string text;
  // For first 1 and last 3 this gives "w1 w2 w3"; the first word gets no leading space because
  // text is still empty.
  for (int i = first; i <= last; ++i) text += (text.empty() ? "w" : " w") + std::to_string(i);
  return text;
}

TEST(AcceptRewrite, AcceptsWhenTheWordsAreKept) {
  const struct {
    std::string transcript, answer, text;
  } cases[] = {
      {"so um we should ship it friday", "So, we should ship it Friday.",
       "So, we should ship it Friday."},
      {"  send it to john scratch that to mary ", "Send it to John, scratch that, to Mary.",
       "Send it to Mary."},
      {"hello comma world", "```\nHello comma world.\n```", "Hello, world."},
      {"Straße ÉTÉ", "straße, été!", "straße, été!"},
      {"the the end", "The end, the.", "The end, the."},
      {numbered_words(1, 30), numbered_words(1, 20), numbered_words(1, 20)},
      {numbered_words(1, 30), numbered_words(11, 30), numbered_words(11, 30)},
      {"one two three four five six", "Five, two!", "Five, two!"},
      {"question mark", "?", "?"},
      {"well um", "… — …", "… — …"},
  };
  // The cases show that dropping ten of thirty words from either end passes. Reordered words pass
  // too, as do letters that differ only in case, non-ASCII ones included.
  for (const auto& c : cases) {
    const CleanupResult result = accept_rewrite(c.transcript, completed(c.answer));
    EXPECT_TRUE(result.applied) << c.answer;
    EXPECT_EQ(result.text, c.text) << c.answer;
    EXPECT_EQ(result.reason, "applied") << c.answer;
    EXPECT_FALSE(result.notice) << c.answer;
  }
}

TEST(AcceptRewrite, RejectsChangedWordsAndKeepsTheRulesText) {
  const struct {
    std::string transcript, answer, reason;
  } cases[] = {
      {"so um we should ship it friday", "So, we should ship it on Friday.",
       "rejected rewrite (32 chars, transcript 30 chars)"},
      {"the end", "The end, the end.", "rejected rewrite (17 chars, transcript 7 chars)"},
      {numbered_words(1, 30), numbered_words(1, 19),
       "rejected rewrite (" + std::to_string(numbered_words(1, 19).size()) + " chars, transcript " +
           std::to_string(numbered_words(1, 30).size()) + " chars)"},
      {"one two three four five six", "Six.", "rejected rewrite (4 chars, transcript 27 chars)"},
      {" héllo wörld ", "Goodbye.", "rejected rewrite (8 chars, transcript 11 chars)"},
      // No words in the rewrite: only a few marks pass, and only for a transcript with words.
      {"hello world", "— — — — —", "rejected rewrite (9 chars, transcript 11 chars)"},
      {"um uh", "…", "rejected rewrite (1 chars, transcript 5 chars)"},
      // A few marks must not stand in for a whole paragraph of dictation.
      {"we should ship the new build on friday", "…",
       "rejected rewrite (1 chars, transcript 38 chars)"},
      {"hello", "```\n```", "rejected empty rewrite"},
      {"hello", "\"  \"", "rejected empty rewrite"},
      {"hello", "Here is the text:\n", "rejected rewrite (17 chars, transcript 5 chars)"},
  };
  // Lengths are characters of the trimmed text. " héllo wörld " counts 11 although it is longer in
  // bytes, and the dash case counts 9: five marks and four spaces. Dropping eleven of thirty words
  // fails where ten passed. An answer left empty once its quotes or fence are stripped gets a
  // reason of its own.
  for (const auto& c : cases) {
    const CleanupResult result = accept_rewrite(c.transcript, completed(c.answer));
    EXPECT_FALSE(result.applied) << c.answer;
    EXPECT_EQ(result.reason, c.reason) << c.answer;
    // The fallback is exactly what the rules alone make of the transcript.
    EXPECT_EQ(result.text, apply_text_rules(c.transcript)) << c.answer;
    EXPECT_EQ(result.notice, "Cleanup was skipped because the rewrite didn't look usable.")
        << c.answer;
  }
}

TEST(AcceptRewrite, FailedCallKeepsTheRulesTextWithoutNotice) {
  const CleanupResult result =
      accept_rewrite("um hello comma world", failed("couldn't reach Groq: timeout"));
  EXPECT_FALSE(result.applied);
  // The rules alone drop the filler um and turn the spoken comma into a mark.
  EXPECT_EQ(result.text, "hello, world");
  EXPECT_EQ(result.reason, "couldn't reach Groq: timeout");
  EXPECT_FALSE(result.notice);
}

}  // namespace
}  // namespace wisp
