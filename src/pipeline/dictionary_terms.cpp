/*
 * Picks new dictionary terms from a transcript. Each word after the first is trimmed of
 * non-alphanumeric ASCII at both ends and tested for the shape of a name or jargon. It is then
 * checked against a fixed list of everyday capitalised words and against both the dictionary and
 * the terms already picked. Picking stops at the per-take cap or the total dictionary cap.
 */
#include "pipeline/dictionary_terms.h"

#include <algorithm>
#include <array>

#include "base/unicode_text.h"
#include "settings/settings_validation.h"

namespace wisp {
namespace {

// The bounds are in bytes, but looks_like_a_term also demands ASCII letters only, so for any word
// that passes, bytes equal characters.
constexpr std::size_t kShortestTerm = 4;
constexpr std::size_t kLongestTerm = 40;

// Capitalised for reasons other than being a name or a term.
constexpr std::array<std::string_view, 41> kCommonCapitalisedWords = {
    "Monday",  "Tuesday",   "Wednesday", "Thursday", "Friday",   "Saturday", "Sunday",
    "January", "February",  "March",     "April",    "May",      "June",     "July",
    "August",  "September", "October",   "November", "December", "Today",    "Tomorrow",
    "Please",  "Thanks",    "Hello",     "There",    "This",     "That",     "When",
    "What",    "Where",     "Which",     "While",    "After",    "Before",   "About",
    "Could",   "Would",     "Should",    "Their",    "They",     "Them"};

bool is_ascii_alphanumeric(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// Trims by an ASCII test, so punctuation goes but so do non-ASCII letters at either end; for
// example "(Kubernetes)," becomes "Kubernetes".
std::string_view strip_ends(std::string_view word) {
  while (!word.empty() && !is_ascii_alphanumeric(word.front())) word.remove_prefix(1);
  while (!word.empty() && !is_ascii_alphanumeric(word.back())) word.remove_suffix(1);
  return word;
}

bool looks_like_a_term(std::string_view word) {
  if (word.size() < kShortestTerm || word.size() > kLongestTerm) return false;
  if (!is_upper(word.front())) return false;
  if (!std::all_of(word.begin(), word.end(), [](char c) { return is_ascii_letter(c); })) {
    return false;
  }
  // Requiring a lower-case letter rules out all-caps words such as "NASA".
  return std::any_of(word.begin(), word.end(), is_lower);
}

bool is_common_word(std::string_view word) {
  return std::any_of(
      kCommonCapitalisedWords.begin(), kCommonCapitalisedWords.end(),
      [word](std::string_view common) { return equals_ignoring_ascii_case(word, common); });
}

bool already_known(std::string_view word, const std::vector<std::string>& dictionary,
                   const std::vector<std::string>& picked) {
  return dictionary_holds(dictionary, word) || dictionary_holds(picked, word);
}

}  // namespace

std::vector<std::string> pick_dictionary_terms(std::string_view text,
                                               const std::vector<std::string>& dictionary) {
  const std::vector<std::string> words = split_words(text);
  std::vector<std::string> picked;
  // Starts at 1 to skip the sentence-initial word. Both caps are checked before each word, so with
  // a 199-entry dictionary one term is picked: 199 + 0 passes, then 199 + 1 reaches 200 and the
  // loop stops.
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (picked.size() >= kMostTermsLearnedPerTake ||
        dictionary.size() + picked.size() >= kLearningDictionaryLimit) {
      break;
    }
    const std::string_view word = strip_ends(words[i]);
    if (!looks_like_a_term(word) || is_common_word(word)) continue;
    if (already_known(word, dictionary, picked)) continue;
    picked.emplace_back(word);
  }
  return picked;
}

}  // namespace wisp
