#include "offline/console_text.h"

#include <array>
#include <vector>

#include "base/unicode_text.h"

namespace wisp {
namespace {

// As long as the speech service's failure detail (transcribe/failure_message.cpp): both end a
// failure message the user reads.
constexpr std::size_t kDetailLength = 180;

constexpr std::array<std::string_view, 4> kLogLinePrefixes = {"whisper_", "ggml_",
                                                              "main:", "system_info"};
constexpr std::array<std::string_view, 5> kTimingPhrases = {"load time", "mel time", "sample time",
                                                            "encode time", "decode time"};

// The program's timing report ("load time =   41.20 ms"): a phrase, spaces, "=". Speech
// that merely mentions a load time is text.
bool is_timing_line(std::string_view lower) {
  for (std::string_view phrase : kTimingPhrases) {
    for (std::size_t at = lower.find(phrase); at != std::string_view::npos;
         at = lower.find(phrase, at + 1)) {
      const std::size_t next = lower.find_first_not_of(" \t", at + phrase.size());
      if (next != std::string_view::npos && lower[next] == '=') return true;
    }
  }
  return false;
}

bool is_program_log_line(std::string_view line) {
  const std::string lower = ascii_lower(line);
  for (std::string_view prefix : kLogLinePrefixes) {
    if (lower.starts_with(prefix)) return true;
  }
  return is_timing_line(lower);
}

// A "[00:00:00.000 --> 00:00:02.000]" prefix goes; a "[" without a closing "]" stays.
std::string without_time_stamp(std::string_view line) {
  if (!line.starts_with('[')) return std::string(line);
  const std::size_t close = line.find(']', 1);
  if (close == std::string_view::npos) return std::string(line);
  return trim(line.substr(close + 1));
}

}  // namespace

std::string console_output_text(std::string_view output) {
  std::vector<std::string> kept;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

    const std::string trimmed = trim(line);
    if (trimmed.empty() || is_program_log_line(trimmed)) continue;
    std::string text = without_time_stamp(trimmed);
    if (!text.empty()) kept.push_back(std::move(text));
  }
  return join(kept, " ");
}

std::string failure_detail(std::string_view standard_error) {
  return cut_with_ellipsis(collapse_white_space(standard_error), kDetailLength);
}

}  // namespace wisp
