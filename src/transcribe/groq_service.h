// Everything that crosses the wire to the Groq service: uploads for transcription and
// translation with their retries and second pass, chat completions, failure texts and
// the start-up warm-up. Every call blocks its caller (a take's worker thread) until it
// is done, shares the one HTTP client with all other threads, and touches no settings,
// history or windows. Failures come back as values with final, masked messages.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "transcribe/chat_completion.h"
#include "transcribe/failure_message.h"
#include "transcribe/service_types.h"

namespace wisp {

// Waits between retries; tests pass one that only records the waits.
using Sleeper = std::function<void(std::chrono::milliseconds)>;
void sleep_for_real(std::chrono::milliseconds wait);

// The wait before the next attempt after a failure on attempt `attempt` (counted from
// 0): 700 ms after a first rate limit; 250 ms then 750 ms for an unreachable or failing
// service; none when the failure is to be returned.
std::optional<std::chrono::milliseconds> retry_wait(GroqFailureKind kind, int attempt);

// One upload to the request's endpoint, sent up to three times (twice when rate
// limited), the body rebuilt for each attempt.
Result<TranscriptionResult, GroqFailure> transcribe_audio(const TranscriptionRequest& request,
                                                          const Sleeper& sleep = sleep_for_real);

// The transcription of a take piece: only the two known Whisper models; an unreliable
// first result is asked again without the prompt and the better one is kept.
TranscriptionReport transcribe_with_check(const TranscriptionRequest& request,
                                          const Sleeper& sleep = sleep_for_real);

// The audio straight to English: the translation endpoint on the request's base with
// whisper-large-v3 and no language; an empty translation is asked again without prompt.
TranscriptionReport translate_audio(const TranscriptionRequest& request,
                                    const Sleeper& sleep = sleep_for_real);

// A GET of the service's "/" so that the first take finds a warm pooled connection;
// logs "groq prewarm ms={} status={}" or "groq prewarm ms={} error={}".
void prewarm_service(const std::filesystem::path& config_folder);

}  // namespace wisp
