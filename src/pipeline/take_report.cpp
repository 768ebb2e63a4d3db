/*
 * Condenses a take's piece results into its report and formats the report as one log line. Figures
 * from the pieces are merged by maximum, by sum or by first present value. timings_line writes
 * fixed key=value fields and adds engine only when it is known.
 */
#include "pipeline/take_report.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/unicode_text.h"
#include "pipeline/engine_label.h"

namespace wisp {
namespace {

// Takes a pointer to a string member so that one scan serves both language and path; a
// whitespace-only value is skipped, but a kept value is returned untrimmed.
std::optional<std::string> first_not_blank(const std::vector<ChunkResult>& results,
                                           std::string ChunkResult::*field) {
  for (const ChunkResult& result : results) {
    if (!trim(result.*field).empty()) return result.*field;
  }
  return std::nullopt;
}

// The reason goes inside double quotes, so its own double quotes become apostrophes.
std::string cleanup_why_field(const std::string& reason) {
  if (reason.empty()) return {};
  std::string quoted = reason;
  std::replace(quoted.begin(), quoted.end(), '"', '\'');
  return fmt::format(" cleanup_why=\"{}\"", quoted);
}

}  // namespace

void add_piece_results(TakeReport& report, const std::vector<ChunkResult>& results) {
  for (const ChunkResult& result : results) {
    report.encode_ms = std::max(report.encode_ms, result.encode_ms);
    report.bytes += result.bytes;
    report.groq_ms = std::max(report.groq_ms, result.service_ms);
    report.tries = std::max(report.tries, result.tries);
  }
  const auto format = std::find_if(results.begin(), results.end(),
                                   [](const ChunkResult& r) { return r.format.has_value(); });
  // When no piece reports a format, the report keeps Flac.
  report.format = format == results.end() ? AudioFormat::Flac : *format->format;
  report.language = first_not_blank(results, &ChunkResult::language);
  report.path = first_not_blank(results, &ChunkResult::path);
  report.engine = engine_label(results);
}

std::string timings_line(const TakeReport& r) {
  std::string line = fmt::format(
      "stages held={} open_wait={} stop={} encode={} bytes={} fmt={} groq={} tries={} "
      "cleanup={}{} paste={} release={} tone={}",
      r.held_ms, r.open_wait_ms, r.stop_ms, r.encode_ms, r.bytes, audio_format_name(r.format),
      r.groq_ms, r.tries, r.cleanup_ms, cleanup_why_field(r.cleanup_why), r.paste_ms, r.release_ms,
      r.tone);
  if (r.engine) line += " engine=" + *r.engine;
  // Absent optionals print "na", so these fields appear in the line whether or not they were
  // measured.
  const auto or_na = [](const auto& value) {
    return value ? fmt::format("{}", *value) : std::string("na");
  };
  line +=
      fmt::format(" keydown_overlay_ms={} keydown_first_sample_ms={} language={} path={}",
                  r.keydown_overlay_ms, or_na(r.first_sample_ms), or_na(r.language), or_na(r.path));
  return line;
}

}  // namespace wisp
