/*
 * Trims ASCII punctuation, and for fillers also brackets and curly double quotes, from the ends of
 * a word. The results are views into the argument, so the caller's string must outlive them.
 * comparison_key adds ASCII lower-casing on top of the plain strip and returns an owned string.
 */
#include "textrules/edge_punctuation.h"

#include "base/unicode_text.h"

namespace wisp {
namespace {

constexpr std::string_view kEdgePunctuation = "!\"',.:;?";
constexpr std::string_view kFillerEdgePunctuation = "!\"',.:;?()";
constexpr std::string_view kCurlyQuotes[] = {"\u201C", "\u201D"};

// All the ASCII marks are single bytes that never occur inside a multi-byte UTF-8
// sequence, so stripping bytes strips exactly those characters.
std::string_view strip_ascii(std::string_view word, std::string_view marks) {
  const std::size_t begin = word.find_first_not_of(marks);
  // A word made only of marks, such as "?!", becomes an empty view.
  if (begin == std::string_view::npos) return {};
  const std::size_t end = word.find_last_not_of(marks);
  return word.substr(begin, end - begin + 1);
}

bool drop_curly_front(std::string_view& word) {
  for (const std::string_view quote : kCurlyQuotes) {
    if (word.starts_with(quote)) {
      word.remove_prefix(quote.size());
      return true;
    }
  }
  return false;
}

bool drop_curly_back(std::string_view& word) {
  for (const std::string_view quote : kCurlyQuotes) {
    if (word.ends_with(quote)) {
      word.remove_suffix(quote.size());
      return true;
    }
  }
  return false;
}

}  // namespace

std::string_view strip_edge_punctuation(std::string_view word) {
  return strip_ascii(word, kEdgePunctuation);
}

std::string_view strip_filler_edges(std::string_view word) {
  std::string_view rest = word;
  // Alternates the ASCII strip with removing one curly quote at each end until no curly quote is
  // left at either end. For “(um)”, the first pass drops the quotes and the second strips the
  // brackets, leaving "um". Every pass that continues has removed bytes, so the loop ends.
  for (;;) {
    rest = strip_ascii(rest, kFillerEdgePunctuation);
    const bool front = drop_curly_front(rest);
    const bool back = drop_curly_back(rest);
    if (!front && !back) return rest;
  }
}

std::string comparison_key(std::string_view word) {
  return ascii_lower(strip_edge_punctuation(word));
}

}  // namespace wisp
