/*
 * Runs the built-in rules in sequence. Corrections run before spoken punctuation, so a word such
 * as "comma" still counts as one of the words a correction can take back.
 */
#include "textrules/text_rules.h"

#include <vector>

#include "base/unicode_text.h"

namespace wisp {
namespace {

// The kept words are rejoined with single spaces, which is why the input's line breaks and space
// runs are lost.
std::string without_fillers(std::string_view text) {
  std::vector<std::string> kept;
  for (std::string& word : split_words(text)) {
    if (!is_filler(word)) kept.push_back(std::move(word));
  }
  return join(kept, " ");
}

}  // namespace

std::string apply_text_rules(std::string_view text) {
  return apply_spoken_punctuation(apply_corrections(tidy_spacing(without_fillers(text))));
}

}  // namespace wisp
