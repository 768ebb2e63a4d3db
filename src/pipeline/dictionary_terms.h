// Learning the user's own terms: capitalised words that look like names or jargon are added
// to the dictionary, so later takes are prompted to spell them the same way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wisp {

inline constexpr std::size_t kMostTermsLearnedPerTake = 3;
// Learning stops once the dictionary holds this many entries.
inline constexpr std::size_t kLearningDictionaryLimit = 200;

// The words of `text` to append to `dictionary`, in text order. The first word is skipped
// (it is capitalised because it starts a sentence). A word counts once stripped of its
// non-ASCII-alphanumeric ends: kShortestTerm to kLongestTerm ASCII letters (in the .cpp), an
// upper-case first letter and at least one lower-case letter, not a common capitalised word
// (weekdays, months, greetings, ...), and not already in the dictionary ignoring ASCII case.
// At most kMostTermsLearnedPerTake, and none once the dictionary (with what was picked so far)
// holds kLearningDictionaryLimit entries.
std::vector<std::string> pick_dictionary_terms(std::string_view text,
                                               const std::vector<std::string>& dictionary);

}  // namespace wisp
