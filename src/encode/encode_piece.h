// Turns one piece of a take into the small audio file that is transcribed: mono, trimmed to the
// speech, raised to a standard level, 16 kHz, 16-bit, as FLAC (or WAV when FLAC fails). Pure
// computation with no shared state; each piece worker calls it on its own thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "warm/captured_audio.h"

namespace wisp {

enum class AudioFormat { Flac, Wav };

// "flac" or "wav", as logged and printed.
std::string_view audio_format_name(AudioFormat format);

// A complete upload file.
struct EncodedAudio {
  std::string bytes;
  AudioFormat format = AudioFormat::Flac;
};

// Why a piece gave no file. EmptyRecording and NoSpeech mean the piece holds no text;
// EncodeFailed is a real error.
enum class EncodeOutcomeKind { EmptyRecording, NoSpeech, EncodeFailed };

struct EncodeOutcome {
  EncodeOutcomeKind kind;
  std::string cause;  // only for EncodeFailed

  // The user-facing sentence of the outcome.
  std::string message() const;
  // True for the outcomes that mean "nothing was said" rather than a failure.
  bool means_no_text() const { return kind != EncodeOutcomeKind::EncodeFailed; }
};

// The file, or the outcome that replaced it.
// `on_speech` is called once the piece is known to hold speech, before the slower encoding:
// work that only a piece with speech needs can start then.
Result<EncodedAudio, EncodeOutcome> encode_piece(const CapturedAudio& piece,
                                                 const std::function<void()>& on_speech = {});

}  // namespace wisp
