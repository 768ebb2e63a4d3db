#include "transcribe/failure_message.h"

#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/redact_keys.h"
#include "base/unicode_text.h"

namespace wisp {
namespace {

// A detail the user reads at the end of a failure message; whisper.cpp's failure detail
// (offline/console_text.cpp) is cut to the same length.
constexpr std::size_t kDetailLimit = 180;

// The `error.message` of a service error body, when the body is one and carries it.
std::optional<std::string> service_error_message(std::string_view body) {
  const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  const auto error = json.find("error");
  if (error == json.end() || !error->is_object()) return std::nullopt;
  const auto message = error->find("message");
  if (message == error->end() || !message->is_string()) return std::nullopt;
  return message->get<std::string>();
}

// The service's own message is kept as written but cut like the raw body, so no answer
// can flood the overlay or the log.
std::string detail(std::string_view body) {
  if (auto message = service_error_message(body)) return cut_with_ellipsis(*message, kDetailLimit);
  return cut_with_ellipsis(collapse_white_space(body), kDetailLimit);
}

}  // namespace

GroqFailureKind failure_kind_for_status(int status) {
  if (status == 401 || status == 403) return GroqFailureKind::Rejected;
  if (status == 429) return GroqFailureKind::RateLimit;
  if (status >= 500 && status <= 599) return GroqFailureKind::Unavailable;
  return GroqFailureKind::Other;
}

std::string failure_message(int status, std::string_view body) {
  std::string text;
  if (status == 401 || status == 403) {
    text = "Groq rejected the API key. Check it in Settings.";
  } else if (status == 413) {
    text = "The recording was too large to upload.";
  } else if (status == 429) {
    text = fmt::format(
        "Groq is rate limiting requests right now ({}). Wisp will use the on-device model for "
        "this take if it's ready, then try Groq again next time.",
        detail(body));
  } else {
    text = fmt::format("Groq returned {}. {}", status, detail(body));
  }
  return redact_keys(text);
}

}  // namespace wisp
