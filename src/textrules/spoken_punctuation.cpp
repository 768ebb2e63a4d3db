/*
 * Turns spoken punctuation into marks. It scans the words left to right, with comparison keys in a
 * parallel vector. At each position, mark_at tries the table in order. A match emits the mark and
 * skips its words; otherwise the original word is appended with a separating space. A final pass
 * trims, removes spaces before line breaks and replaces two-space pairs.
 */
#include "textrules/spoken_punctuation.h"

#include <vector>

#include "base/unicode_text.h"
#include "textrules/edge_punctuation.h"
#include "textrules/replace_text.h"

namespace wisp {
namespace {

struct SpokenMark {
  std::vector<std::string_view> words;
  std::string_view replacement;
};

// Earlier entries win where two could match ("new paragraph" before "new line").
const std::vector<SpokenMark>& spoken_marks() {
  // A function-local static, built once on first use; its initialisation is thread-safe in C++11
  // and later.
  static const std::vector<SpokenMark> marks = {
      {{"new", "paragraph"}, "\n\n"},
      {{"new", "line"}, "\n"},
      {{"question", "mark"}, "?"},
      {{"exclamation", "point"}, "!"},
      {{"exclamation", "mark"}, "!"},
      {{"full", "stop"}, "."},
      {{"open", "quote"}, "\""},
      {{"close", "quote"}, "\""},
      {{"semicolon"}, ";"},
      {{"colon"}, ":"},
      {{"comma"}, ","},
      {{"period"}, "."},
      {{"dash"}, "\u2014"},
  };
  return marks;
}

const SpokenMark* mark_at(const std::vector<std::string>& keys, std::size_t at) {
  for (const SpokenMark& mark : spoken_marks()) {
    // Marks with more words than remain from `at` are skipped.
    if (keys.size() - at < mark.words.size()) continue;
    bool matches = true;
    for (std::size_t k = 0; k < mark.words.size() && matches; ++k) {
      matches = keys[at + k] == mark.words[k];
    }
    if (matches) return &mark;
  }
  return nullptr;
}

// The same as replacing each " \n" by "\n" until none is left.
std::string drop_spaces_before_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string apply_spoken_punctuation(std::string_view text) {
  const std::vector<std::string> words = split_words(text);
  std::vector<std::string> keys;
  keys.reserve(words.size());
  for (const std::string& word : words) keys.push_back(comparison_key(word));

  std::string out;
  out.reserve(text.size());
  for (std::size_t p = 0; p < words.size();) {
    if (const SpokenMark* mark = mark_at(keys, p)) {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      out.append(mark->replacement);
      // The mark itself adds no space after a line break or a quote mark.
      if (mark->replacement.front() != '\n' && mark->replacement != "\"") out.push_back(' ');
      p += mark->words.size();
      continue;
    }
    // A word starting a new line gets no leading space, because out then ends in '\n'.
    if (!out.empty() && out.back() != ' ' && out.back() != '\n') out.push_back(' ');
    out.append(words[p]);
    ++p;
  }
  return replace_all(drop_spaces_before_line_breaks(trim(out)), "  ", " ");
}

}  // namespace wisp
