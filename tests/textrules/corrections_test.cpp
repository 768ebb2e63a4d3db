#include "textrules/corrections.h"

#include <gtest/gtest.h>

namespace wisp {
namespace {

TEST(Corrections, Cases) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"  no correction here ", "no correction here"},
      // As many words go as follow the phrase.
      {"send it to John scratch that to Mary", "send it to Mary"},
      {"buy milk eggs bread scratch that", "buy milk eggs bread"},
      {"scratch that buy milk", "buy milk"},
      {"scratch that", ""},
      {"I mean it", "it"},
      // Only the last phrase counts.
      {"meet at five no wait six no wait seven", "meet at five no wait seven"},
      // Never more than six words.
      {"a b c d e f g h scratch that one two three four five six seven",
       "a b one two three four five six seven"},
      // Edge punctuation and case do not hide a phrase.
      {"go left, Scratch, THAT. right", "go right"},
      {"No wait... I mean: yes", "No yes"},
      // The joined result is tidied.
      {"hello , there scratch that friend", "hello, friend"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply_corrections(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace wisp
