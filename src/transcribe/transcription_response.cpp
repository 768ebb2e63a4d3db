#include "transcribe/transcription_response.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/redact_keys.h"
#include "base/unicode_text.h"
#include "transcribe/failure_message.h"
#include "transcribe/language_tables.h"

namespace wisp {
namespace {

using nlohmann::json;

Failed<GroqFailure> failure(GroqFailureKind kind, std::string_view message) {
  return fail(GroqFailure{kind, redact_keys(message)});
}

// A member that may be missing; a JSON null counts as missing.
const json* optional_member(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

struct SegmentSummary {
  std::optional<float> avg_logprob;
  std::optional<float> no_speech_prob;
};

// Reads one optional number of a segment; false when the member has another type.
bool read_number(const json& segment, const char* name, std::vector<double>& values) {
  const json* member = optional_member(segment, name);
  if (member == nullptr) return true;
  if (!member->is_number()) return false;
  values.push_back(member->get<double>());
  return true;
}

// A double as a float, saturating at float's largest magnitude: converting a value outside
// float's range is undefined, and the service's numbers are not checked.
float saturated_float(double value) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(std::clamp(value, -kLargest, kLargest));
}

// The arithmetic mean, summed as value / count so that no partial sum can overflow.
double mean(const std::vector<double>& values) {
  const double count = static_cast<double>(values.size());
  double sum = 0;
  for (double value : values) sum += value / count;
  return sum;
}

// Mean of the avg_logprob values and largest no_speech_prob (a NaN never wins);
// none when the segments are not all well-formed.
std::optional<SegmentSummary> summarize_segments(const json* segments) {
  SegmentSummary summary;
  if (segments == nullptr) return summary;
  if (!segments->is_array()) return std::nullopt;
  std::vector<double> logprobs;
  std::vector<double> no_speech;
  for (const json& segment : *segments) {
    if (!segment.is_object()) return std::nullopt;
    if (!read_number(segment, "avg_logprob", logprobs)) return std::nullopt;
    if (!read_number(segment, "no_speech_prob", no_speech)) return std::nullopt;
  }
  if (!logprobs.empty()) summary.avg_logprob = saturated_float(mean(logprobs));
  for (double value : no_speech) {
    if (std::isnan(value)) continue;
    const float read = saturated_float(value);
    if (!summary.no_speech_prob || read > *summary.no_speech_prob) summary.no_speech_prob = read;
  }
  return summary;
}

std::optional<std::string> required_text(const json& body) {
  if (!body.is_object()) return std::nullopt;
  const auto text = body.find("text");
  if (text == body.end() || !text->is_string()) return std::nullopt;
  return text->get<std::string>();
}

std::optional<TranscriptionResult> read_verbose_body(const json& body) {
  std::optional<std::string> text = required_text(body);
  if (!text) return std::nullopt;
  const json* language = optional_member(body, "language");
  if (language != nullptr && !language->is_string()) return std::nullopt;
  const std::optional<SegmentSummary> summary =
      summarize_segments(optional_member(body, "segments"));
  if (!summary) return std::nullopt;

  TranscriptionResult result;
  result.text = trim(*text);
  if (language != nullptr) {
    std::string code = language_code_from_name(language->get<std::string>());
    if (!code.empty()) result.language = std::move(code);
  }
  result.avg_logprob = summary->avg_logprob;
  result.no_speech_prob = summary->no_speech_prob;
  return result;
}

std::optional<TranscriptionResult> read_simple_transcript(const json& body) {
  std::optional<std::string> text = required_text(body);
  if (!text) return std::nullopt;
  TranscriptionResult result;
  result.text = trim(*text);
  return result;
}

}  // namespace

Result<TranscriptionResult, GroqFailure> read_transcription_response(HttpResponse response) {
  if (!response.request_built) {
    return failure(GroqFailureKind::Other, "couldn't build the audio upload");
  }
  if (!response.answered()) {
    return failure(GroqFailureKind::Unavailable,
                   fmt::format("couldn't reach Groq: {}", response.error));
  }
  // A success or a server error whose body breaks off is an outage like any other: worth
  // another attempt, and then the on-device engine.
  const bool outage = (response.status >= 200 && response.status <= 299) ||
                      (response.status >= 500 && response.status <= 599);
  if (!response.completed()) {
    return failure(outage ? GroqFailureKind::Unavailable : GroqFailureKind::Other,
                   fmt::format("empty transcription response: {}", response.error));
  }
  const std::string body = valid_utf8(std::move(response.body));
  if (response.status < 200 || response.status > 299) {
    return fail(GroqFailure{failure_kind_for_status(response.status),
                            failure_message(response.status, body)});
  }
  const json parsed = json::parse(body, nullptr, false);
  if (auto verbose = read_verbose_body(parsed)) return std::move(*verbose);
  if (auto simple = read_simple_transcript(parsed)) return std::move(*simple);
  return failure(GroqFailureKind::Other, "transcription response was not JSON");
}

}  // namespace wisp
