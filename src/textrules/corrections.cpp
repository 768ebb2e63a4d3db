/*
 * Turns a spoken self-correction into the edit it asks for. The text is split into words, and a
 * parallel vector of comparison keys is built with the same indices, so a phrase is matched on
 * keys (stripped and lower-cased) while the words themselves are what is kept. last_match scans
 * from the end for a phrase. apply_corrections then removes the phrase and a number of the words
 * said before it, capped by kMaxRetractedWords.
 */
#include "textrules/corrections.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "base/unicode_text.h"
#include "textrules/edge_punctuation.h"
#include "textrules/tidy_spacing.h"

namespace wisp {
namespace {

using Phrase = std::array<std::string_view, 2>;
// Each phrase is two words compared against keys, so "Scratch that," or "No, wait" match as well.
constexpr Phrase kCorrectionPhrases[] = {
    {"scratch", "that"},
    {"no", "wait"},
    {"i", "mean"},
};

// At most this many words before a phrase are taken back.
constexpr std::size_t kMaxRetractedWords = 6;

bool phrase_matches(const Phrase& phrase, const std::vector<std::string>& keys, std::size_t at) {
  // Callers pass at < keys.size(), so the subtraction cannot wrap; too few keys left for the
  // phrase means no match.
  if (keys.size() - at < phrase.size()) return false;
  for (std::size_t k = 0; k < phrase.size(); ++k) {
    if (keys[at + k] != phrase[k]) return false;
  }
  return true;
}

struct Match {
  std::size_t position;
  std::size_t length;
};

// The match with the highest position wins.
std::optional<Match> last_match(const std::vector<std::string>& keys) {
  // `at-- > 0` walks at from size-1 down to 0 without unsigned wrap-around, so the first hit found
  // is the one with the highest position.
  for (std::size_t at = keys.size(); at-- > 0;) {
    for (const Phrase& phrase : kCorrectionPhrases) {
      if (phrase_matches(phrase, keys, at)) return Match{at, phrase.size()};
    }
  }
  return std::nullopt;
}

std::string join_range(const std::vector<std::string>& words, std::size_t begin, std::size_t end) {
  return join(std::vector<std::string>(words.begin() + begin, words.begin() + end), " ");
}

}  // namespace

std::string apply_corrections(std::string_view text) {
  const std::vector<std::string> words = split_words(text);
  std::vector<std::string> keys;
  keys.reserve(words.size());
  for (const std::string& word : words) keys.push_back(comparison_key(word));

  const std::optional<Match> match = last_match(keys);
  // Without a phrase the text is only trimmed, not passed through tidy_spacing.
  if (!match) return trim(text);

  const std::size_t before = match->position;
  const std::size_t after_begin = before + match->length;
  const std::size_t after = words.size() - after_begin;
  // A phrase at the end takes back nothing, e.g. "send it scratch that" gives "send it".
  if (after == 0) return join_range(words, 0, before);
  if (before == 0) return join_range(words, after_begin, words.size());

  // The retraction is capped by the words on both sides. For "call Bob at five no wait six",
  // before = 4 and after = 1, so retracted = 1 and the result is "call Bob at six".
  const std::size_t retracted = std::min({kMaxRetractedWords, after, before});
  std::vector<std::string> kept(words.begin(), words.begin() + (before - retracted));
  kept.insert(kept.end(), words.begin() + after_begin, words.end());
  // Joining can leave a kept word such as ", then" after a space, which tidy_spacing pulls back.
  return tidy_spacing(join(kept, " "));
}

}  // namespace wisp
