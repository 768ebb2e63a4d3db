/*
 * Joins piece transcripts by keeping a parallel list of normalised words for all text so far, and
 * for each new piece dropping the longest prefix of its words that equals the tail of that list.
 */
#include "pipeline/join_piece_texts.h"

#include <algorithm>

#include "base/letters_digits.h"
#include "base/unicode_text.h"

namespace wisp {
namespace {

std::vector<std::string> normalized(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  out.reserve(words.size());
  for (const std::string& word : words)
    out.push_back(ascii_lower(strip_to_letters_and_digits(word)));
  return out;
}

// The number of first words of `next` that repeat the last words of `joined`; 0 for none.
std::size_t overlap(const std::vector<std::string>& joined, const std::vector<std::string>& next) {
  const std::size_t longest = std::min({kLongestOverlap, joined.size(), next.size()});
  // Tries the longest run first so the biggest repetition wins: a tail of "we went home" and a
  // next piece "went home today" fail at k=3 and match at k=2.
  for (std::size_t k = longest; k >= 1; --k) {
    const auto tail = joined.end() - static_cast<std::ptrdiff_t>(k);
    if (!std::equal(tail, joined.end(), next.begin())) continue;
    // A matching run made only of empty normalised words, such as a lone "—", is not taken as an
    // overlap, so the loop moves on to shorter runs.
    if (std::any_of(tail, joined.end(), [](const std::string& w) { return !w.empty(); })) return k;
  }
  return 0;
}

}  // namespace

std::string join_piece_texts(const std::vector<std::string>& texts) {
  std::string joined;
  std::vector<std::string> joined_words;  // normalised
  for (const std::string& raw : texts) {
    const std::string text = trim(raw);
    if (text.empty()) continue;
    const std::vector<std::string> words = split_words(text);
    if (joined.empty()) {
      joined = text;
      joined_words = normalized(words);
      continue;
    }
    const std::vector<std::string> next = normalized(words);
    const std::size_t k = overlap(joined_words, next);
    if (k == 0) {
      joined += " " + text;
    } else if (k < words.size()) {
      joined += " " + join(std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(k),
                                                    words.end()),
                           " ");
    }
    joined_words.insert(joined_words.end(), next.begin() + static_cast<std::ptrdiff_t>(k),
                        next.end());
  }
  return joined;
}

}  // namespace wisp
