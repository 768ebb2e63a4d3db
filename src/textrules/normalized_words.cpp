/*
 * Filler checks run on the raw word, before any stripping. A word with no letter or digit, such as
 * a lone "—", is left empty and skipped.
 */
#include "textrules/normalized_words.h"

#include "base/letters_digits.h"
#include "base/unicode_case.h"
#include "base/unicode_text.h"
#include "textrules/filler.h"

namespace wisp {

std::vector<std::string> normalized_words(std::string_view text) {
  std::vector<std::string> out;
  for (const std::string& word : split_words(text)) {
    if (is_filler(word)) continue;
    const std::string core = strip_to_letters_and_digits(word);
    if (core.empty()) continue;
    out.push_back(unicode_lower(core));
  }
  return out;
}

}  // namespace wisp
