#include "textrules/normalized_words.h"

#include <gtest/gtest.h>

namespace wisp {
namespace {

using Words = std::vector<std::string>;

TEST(NormalizedWords, Cases) {
  const struct {
    const char* in;
    Words out;
  } cases[] = {
      {"", {}},
      {"Hello, World!", {"hello", "world"}},
      {"um (uh) Well\u2014 don't", {"well", "don't"}},
      {"... --- !!", {}},
      {"42% (\u0663\u0664) --\u00BD-- \u216B.", {"42", "\u0663\u0664", "\u00BD", "\u217B"}},
      // Unicode full lower-casing: one letter may become two, a final sigma is ς.
      {"\u201CStra\u00DFe\u201D \u0130stanbul \u039F\u0394\u039F\u03A3",
       {"stra\u00DFe", "i\u0307stanbul", "\u03BF\u03B4\u03BF\u03C2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(normalized_words(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace wisp
