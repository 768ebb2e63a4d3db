/*
 * Runs pick_dictionary_terms over a table of text, existing dictionary and expected picks, each
 * under SCOPED_TRACE so a failure names its text.
 */
#include "pipeline/dictionary_terms.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wisp {
namespace {

using Words = std::vector<std::string>;

TEST(PickDictionaryTerms, KeepsCapitalisedWordsThatLookLikeNamesOrJargon) {
  struct Case {
    std::string text;
    Words dictionary;
    Words picked;
  };
  // With 199 entries one more term fits and with 200 none, so the cases show the dictionary and
  // new picks together stop at 200 terms.
  const Words full(200, "Entry");
  const Words nearly_full(199, "Entry");
  // "A" plus forty letters is 41 characters and is dropped, while "B" plus thirty-nine is 40 and
  // kept, so 40 is the longest word picked.
  const std::string forty(40, 'a');
  // The cases also show at most three picks per text, repeats picked once, and dictionary entries
  // matched regardless of case.
  const Case cases[] = {
      {"we met Zorbix and Quillon on Monday.", {}, {"Zorbix", "Quillon"}},
      {"Zorbix called Quillon", {}, {"Quillon"}},  // the first word starts a sentence
      {"so ZORBIX zOrbix Monday TODAY Bob Zorb1x R2d2 x", {}, {}},
      {"so (Zorbix), \"Quillon\"!", {}, {"Zorbix", "Quillon"}},
      {"so Café Zürich Naïve", {}, {}},  // "Caf" is too short once its end is stripped
      {"so ToDay tHEre Thanks", {}, {}},
      {"so Alpha Bravo Charlie Delta", {}, {"Alpha", "Bravo", "Charlie"}},
      {"so zorbix Zorbix Quillon Quillon", {"ZORBIX"}, {"Quillon"}},
      {"so Alpha Bravo", nearly_full, {"Alpha"}},
      {"so Alpha Bravo", full, {}},
      {"so A" + forty + " B" + forty.substr(1), {}, {"B" + forty.substr(1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pick_dictionary_terms(c.text, c.dictionary), c.picked);
  }
}

}  // namespace
}  // namespace wisp
