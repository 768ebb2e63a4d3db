// Joining the texts of a take's pieces. Consecutive pieces share kOverlap of audio
// (warm/take_cutter.h), so the words at the end of one piece often come back at the start of
// the next; they are kept once.
#pragma once

#include <string>
#include <vector>

namespace wisp {

// The longest run of repeated words looked for where two pieces meet.
inline constexpr std::size_t kLongestOverlap = 12;

// `texts` are the usable pieces' texts in index order. Each text (trimmed) is appended after
// one space, without the longest run of its first words (up to kLongestOverlap) that repeats
// the last words so far. Words are compared without the non-letter, non-digit characters at
// their ends and with ASCII letters lower-cased; a run of words that are all punctuation does
// not count as a repetition.
std::string join_piece_texts(const std::vector<std::string>& texts);

}  // namespace wisp
