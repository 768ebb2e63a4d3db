#include "encode/encode_piece.h"

#include <fmt/format.h>

#include <span>
#include <vector>

#include "encode/flac_file.h"
#include "encode/mono_mix.h"
#include "encode/pcm16.h"
#include "encode/resample_16k.h"
#include "encode/speech_level.h"
#include "encode/speech_trim.h"
#include "encode/wav_file.h"

namespace wisp {
namespace {

// Whisper does not make sense of anything shorter; do not spend an upload on it.
constexpr double kMinSpeechSeconds = 0.08;
// The trimming works in 20 ms frames, which need at least one sample.
constexpr std::uint32_t kMinTrimRate = 50;
// Shorter than this cannot be a FLAC stream (marker plus STREAMINFO).
constexpr std::size_t kMinFlacSize = 43;

Failed<EncodeOutcome> outcome(EncodeOutcomeKind kind, std::string cause = {}) {
  return fail(EncodeOutcome{kind, std::move(cause)});
}

bool is_usable_flac(const std::string& bytes) {
  return bytes.size() >= kMinFlacSize && bytes.compare(0, 4, "fLaC") == 0;
}

}  // namespace

std::string_view audio_format_name(AudioFormat format) {
  switch (format) {
    case AudioFormat::Flac:
      return "flac";
    case AudioFormat::Wav:
      return "wav";
  }
  return "flac";
}

std::string EncodeOutcome::message() const {
  switch (kind) {
    case EncodeOutcomeKind::EmptyRecording:
      return "The recording was empty.";
    case EncodeOutcomeKind::NoSpeech:
      return "Didn't catch any speech.";
    case EncodeOutcomeKind::EncodeFailed:
      break;
  }
  return fmt::format("Couldn't encode audio: {}", cause);
}

Result<EncodedAudio, EncodeOutcome> encode_piece(const CapturedAudio& piece,
                                                 const std::function<void()>& on_speech) {
  const std::uint32_t rate = piece.sample_rate;
  if (piece.channels == 0 || rate == 0 || piece.samples.empty()) {
    return outcome(EncodeOutcomeKind::EmptyRecording);
  }

  std::vector<float> mono = mix_to_mono(piece.samples, piece.channels);
  std::span<float> kept(mono);
  if (rate >= kMinTrimRate) {
    const auto speech = find_speech(mono, rate, piece.background_level);
    if (!speech) return outcome(EncodeOutcomeKind::NoSpeech);
    kept = kept.subspan(speech->begin, speech->end - speech->begin);
  }
  if (static_cast<double>(kept.size()) / rate < kMinSpeechSeconds) {
    return outcome(EncodeOutcomeKind::NoSpeech);
  }
  if (on_speech) on_speech();

  raise_level(kept);
  const std::vector<std::int16_t> samples = quantize(resample_to_16k(kept, rate));
  if (samples.empty()) return outcome(EncodeOutcomeKind::EncodeFailed, "empty audio");

  if (auto flac = flac_file(samples); flac && is_usable_flac(*flac)) {
    return EncodedAudio{std::move(*flac), AudioFormat::Flac};
  }
  return EncodedAudio{wav_file(samples), AudioFormat::Wav};
}

}  // namespace wisp
