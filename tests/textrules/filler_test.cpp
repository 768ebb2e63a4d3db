#include "textrules/filler.h"

#include <gtest/gtest.h>

namespace wisp {
namespace {

TEST(Filler, HesitationSoundsWithTheirPunctuation) {
  for (const char* word : {"um", "umm", "uh", "uhhh", "UH", "Um,", "uh.", "(uh)", "\u201CUmm\u201D",
                           "\"um?\"", "(\u201Cuh,\u201D)"}) {
    EXPECT_TRUE(is_filler(word)) << word;
  }
}

TEST(Filler, WordsThatOnlyLookLikeOne) {
  for (const char* word : {"", "u", "uhm", "umbrella", "um-hm", "uh\u2014", "uu", "hm", "mm", "(u)",
                           "um1", "\u00FCm"}) {
    EXPECT_FALSE(is_filler(word)) << word;
  }
}

}  // namespace
}  // namespace wisp
