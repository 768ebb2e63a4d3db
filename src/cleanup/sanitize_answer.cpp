/*
 * Strips the wrapping from a chat model's answer in three trimmed steps: a code fence, then
 * surrounding double quotes, then a first line that reads like an introduction. Each step returns
 * the text unchanged when its wrapping is absent.
 */
#include "cleanup/sanitize_answer.h"

#include <algorithm>

#include "base/unicode_text.h"

namespace wisp {
namespace {

constexpr std::string_view kFence = "```";
constexpr std::size_t kMaxPreambleCharacters = 80;
constexpr std::string_view kPreambleStarts[] = {
    "here is",    "here's",    "edited",     "sure",   "certainly",
    "transcript", "corrected", "the edited", "output",
};

std::string strip_code_fence(std::string text) {
  // A text of two bytes or fewer cannot hold the three-backtick fence.
  if (text.size() <= 2 || !text.starts_with(kFence)) return text;
  // The opening fence line may name a language ("```text"); it goes with the fence.
  if (const std::size_t line_break = text.find('\n'); line_break != text.npos) {
    text = trim(std::string_view(text).substr(line_break + 1));
  }
  // rfind takes the last fence, so anything between the opening line and the final fence is kept,
  // even an inner fence.
  if (const std::size_t closing = text.rfind(kFence); closing != text.npos) {
    text = trim(std::string_view(text).substr(0, closing));
  }
  return text;
}

std::string strip_double_quotes(std::string text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return text;
  return trim(std::string_view(text).substr(1, text.size() - 2));
}

bool is_preamble(std::string_view first_line) {
  std::string line = trim(first_line);
  // Trailing spaces, dots and colons are cut before counting, e.g. "Here is the corrected
  // transcript:" becomes "here is the corrected transcript", which starts with "here is".
  const std::size_t end = line.find_last_not_of(" .:");
  line.resize(end == line.npos ? 0 : end + 1);
  line = ascii_lower(line);
  // A first line over 80 characters is taken as content, not an introduction, even when it starts
  // like one.
  if (count_scalars(line) > kMaxPreambleCharacters) return false;
  return std::any_of(std::begin(kPreambleStarts), std::end(kPreambleStarts),
                     [&](std::string_view start) { return line.starts_with(start); });
}

std::string drop_preamble(std::string text) {
  const std::size_t line_break = text.find('\n');
  if (line_break == text.npos) return text;
  if (!is_preamble(std::string_view(text).substr(0, line_break))) return text;
  return text.substr(line_break + 1);
}

}  // namespace

std::string sanitize_answer(std::string_view answer) {
  std::string text = strip_code_fence(trim(answer));
  text = strip_double_quotes(trim(text));
  return trim(drop_preamble(std::move(text)));
}

}  // namespace wisp
