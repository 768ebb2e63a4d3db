// Records that cross the wire to the speech and chat service, shared by the
// wire protocol, the cleanup pass and the take pipeline.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>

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

// A transcription, or the failure of the call that tried to make it.
class TranscriptionOutcome {
 public:
  TranscriptionOutcome(TranscriptionResult result) : state_(std::move(result)) {}
  TranscriptionOutcome(GroqFailure failure) : state_(std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  const TranscriptionResult& result() const { return std::get<0>(state_); }
  TranscriptionResult& result() { return std::get<0>(state_); }
  const GroqFailure& failure() const { return std::get<1>(state_); }

 private:
  std::variant<TranscriptionResult, GroqFailure> state_;
};

// The outcome of a checked transcription or a translation, with the uploads it made
// (each with its retries): 1 or 2, or 0 when it failed before uploading.
struct TranscriptionReport {
  TranscriptionOutcome outcome;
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
