/*
 * Sends uploads to the service and decides what to do with each failure. upload_once makes one
 * multipart POST. transcribe_audio repeats it with the waits retry_wait gives, sleeping through
 * the injected Sleeper. transcribe_with_check and translate_audio call transcribe_audio once or
 * twice and report how many passes they made. prewarm_service only logs timing.
 */
#include "transcribe/groq_service.h"

#include <thread>
#include <utility>

#include <fmt/format.h>

#include "http/addresses.h"
#include "http/http_client.h"
#include "log/log.h"
#include "transcribe/language_tables.h"
#include "transcribe/multipart_upload.h"
#include "transcribe/service_addresses.h"
#include "transcribe/transcription_passes.h"
#include "transcribe/transcription_response.h"

namespace wisp {
namespace {

using std::chrono::milliseconds;

Result<TranscriptionResult, GroqFailure> upload_once(const TranscriptionRequest& request) {
  if (Status allowed = check_address(request.endpoint, kApiBaseVariable); !allowed) {
    // A blocked address is kind Other, so retry_wait gives no wait and it is never retried.
    return fail(GroqFailure{GroqFailureKind::Other, allowed.error()});
  }
  HttpRequest http;
  http.method = "POST";
  http.url = request.endpoint;
  http.bearer_token = request.api_key;
  // The parts are rebuilt on every call, so each retry sends a fresh body.
  http.parts = upload_parts(request);
  http.cancel = request.cancel;
  return read_transcription_response(shared_http_client().send(http));
}

}  // namespace

void sleep_for_real(milliseconds wait) { std::this_thread::sleep_for(wait); }

std::optional<milliseconds> retry_wait(GroqFailureKind kind, int attempt) {
  // With attempt counted from 0, a rate limit gets one wait (two sends) and an unavailable service
  // two waits (three sends); any other kind or later attempt returns the failure.
  if (kind == GroqFailureKind::RateLimit && attempt == 0) return milliseconds(700);
  if (kind == GroqFailureKind::Unavailable && attempt == 0) return milliseconds(250);
  if (kind == GroqFailureKind::Unavailable && attempt == 1) return milliseconds(750);
  return std::nullopt;
}

Result<TranscriptionResult, GroqFailure> transcribe_audio(const TranscriptionRequest& request,
                                                          const Sleeper& sleep) {
  for (int attempt = 0;; ++attempt) {
    Result<TranscriptionResult, GroqFailure> outcome = upload_once(request);
    if (outcome.ok()) return outcome;
    const std::optional<milliseconds> wait = retry_wait(outcome.error().kind, attempt);
    // A stop request ends the retries, returning the latest failure.
    if (!wait || request.cancel.stop_requested()) return outcome;
    sleep(*wait);
  }
}

TranscriptionReport transcribe_with_check(const TranscriptionRequest& request,
                                          const Sleeper& sleep) {
  if (!is_known_transcription_model(request.model)) {
    // The count beside the result is the number of transcribe_audio passes made, zero here.
    return {fail(GroqFailure{GroqFailureKind::Other, "unknown Whisper model"}), 0};
  }
  Result<TranscriptionResult, GroqFailure> first = transcribe_audio(request, sleep);
  // A failed or reliable first result is final after one pass.
  if (!first.ok() || !is_unreliable(first.value())) return {std::move(first), 1};

  TranscriptionRequest without_prompt = request;
  without_prompt.prompt.reset();
  Result<TranscriptionResult, GroqFailure> second = transcribe_audio(without_prompt, sleep);
  if (!second.ok()) {
    // If the second pass fails, a first result with text is kept; an empty first gives way to the
    // second's failure.
    return {first.value().text.empty() ? std::move(second) : std::move(first), 2};
  }
  return {choose_better(std::move(first).value(), std::move(second).value()), 2};
}

TranscriptionReport translate_audio(const TranscriptionRequest& request, const Sleeper& sleep) {
  TranscriptionRequest translation = request;
  // Only the endpoint, the model and the language change; the prompt stays for the first pass.
  translation.endpoint = translation_endpoint_for(request.endpoint);
  translation.model = std::string(kWhisperLargeV3);
  translation.language.clear();
  Result<TranscriptionResult, GroqFailure> first = transcribe_audio(translation, sleep);
  // A second pass happens only when the first succeeded with empty text.
  if (!first.ok() || !first.value().text.empty()) return {std::move(first), 1};

  translation.prompt.reset();
  return {transcribe_audio(translation, sleep), 2};
}

void prewarm_service(const std::filesystem::path& config_folder) {
  HttpRequest http;
  http.url = api_base() + "/";
  http.discard_body = true;
  if (Status allowed = check_address(http.url, kApiBaseVariable); !allowed) {
    log_error(config_folder, allowed.error());
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  const HttpResponse response = shared_http_client().send(http);
  if (response.answered()) {
    // Measured to the response headers; the body is only read so the connection stays.
    const auto ms = std::chrono::duration_cast<milliseconds>(response.time_to_first_byte);
    log_info(config_folder,
             fmt::format("groq prewarm ms={} status={}", ms.count(), response.status));
  } else {
    const auto ms =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    log_info(config_folder, fmt::format("groq prewarm ms={} error={}", ms.count(), response.error));
  }
}

}  // namespace wisp
