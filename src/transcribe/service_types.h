// Records that cross the wire to the speech and chat service, shared by the
// wire protocol, the cleanup pass and the take pipeline.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "base/result.h"
#include "keystore/secret.h"

namespace wisp {

enum class GroqFailureKind { RateLimit, Unavailable, Rejected, Other };

// Every failure of a service call. The message is final, user-facing and masked.
struct GroqFailure {
  GroqFailureKind kind = GroqFailureKind::Other;
  std::string message;
};

struct TranscriptionRequest {
  std::string audio;  // a complete FLAC or WAV file
  Secret api_key;
  std::string endpoint;  // API base + transcription or translation path
  std::string model;
  std::string language;  // the language setting as stored
  std::optional<std::string> prompt;
  std::stop_token cancel = {};  // abandons the uploads and the retries
};

struct TranscriptionResult {
  std::string text;
  std::optional<std::string> language;  // a language code
  std::optional<float> avg_logprob;
  std::optional<float> no_speech_prob;
};

// The transcription of a checked transcription or a translation, or the failure of the call
// that tried to make it, with the uploads it made (each with its retries): 1 or 2, or 0 when
// it failed before uploading.
struct TranscriptionReport {
  Result<TranscriptionResult, GroqFailure> outcome;
  int passes = 0;
};

struct ChatRequest {
  std::string model;
  std::string system;
  std::string user;
  std::uint32_t max_tokens = 0;
  Secret api_key;
  std::stop_token cancel = {};  // abandons the call
};

struct ChatOutcome {
  enum class Kind { Completed, Failed, ModelMissing };
  Kind kind = Kind::Failed;
  std::string text;  // the answer when completed, the user-facing message when failed
};

}  // namespace wisp
