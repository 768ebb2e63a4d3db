#include "pipeline/join_piece_texts.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/unicode_text.h"

namespace wisp {
namespace {

std::string numbered_words(int from, int to) {
  std::vector<std::string> words;
  for (int k = from; k <= to; ++k) words.push_back("w" + std::to_string(k));
  return join(words, " ");
}

TEST(JoinPieceTexts, DropsTheWordsThatTheOverlapRepeated) {
  struct Case {
    std::vector<std::string> texts;
    std::string joined;
  };
  const std::string fifteen = numbered_words(1, 15);
  const Case cases[] = {
      {{}, ""},
      {{"  only piece  "}, "only piece"},
      {{"we will meet at the", "at the station tomorrow"}, "we will meet at the station tomorrow"},
      {{"Hello.", "hello there"}, "Hello. there"},
      {{"good morning", "see you"}, "good morning see you"},
      // The whole next piece was already said.
      {{"one two three", "two three"}, "one two three"},
      // Twelve words is the longest overlap looked for.
      {{numbered_words(1, 20), numbered_words(9, 25)}, numbered_words(1, 25)},
      {{fifteen + " end", fifteen + " more"}, fifteen + " end " + fifteen + " more"},
      // Punctuation alone is no evidence of an overlap.
      {{"wait -", "- go"}, "wait - - go"},
      // Unicode letters stay; only ASCII letters are lower-cased.
      {{"un café!", "Café noir"}, "un café! noir"},
      {{"CAFÉ", "café noir"}, "CAFÉ café noir"},
      // Each piece is compared with everything joined so far, the overlap removed.
      {{"a b c", "c d", "d e"}, "a b c d e"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(join_piece_texts(c.texts), c.joined) << c.texts.size() << " texts";
  }
}

}  // namespace
}  // namespace wisp
