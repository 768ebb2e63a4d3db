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

  // The work at the release is this function on the take's last piece, and on a virtual machine
  // each page a new buffer touches costs a fault: a mono piece is read where it lies, and at
  // 16 kHz it goes straight to 16-bit samples.
  std::vector<float> mixed;
  std::span<const float> mono(piece.samples);
  if (piece.channels != 1) {
    mixed = mix_to_mono(piece.samples, piece.channels);
    mono = mixed;
  }
  std::size_t begin = 0;
  std::size_t end = mono.size();
  if (rate >= kMinTrimRate) {
    const auto speech = find_speech(mono, rate, piece.background_level);
    if (!speech) return outcome(EncodeOutcomeKind::NoSpeech);
    begin = speech->begin;
    end = speech->end;
  }
  if (static_cast<double>(end - begin) / rate < kMinSpeechSeconds) {
    return outcome(EncodeOutcomeKind::NoSpeech);
  }
  if (on_speech) on_speech();

  const std::span<const float> kept = mono.subspan(begin, end - begin);
  std::vector<std::int16_t> samples;
  if (rate == kUploadSampleRate) {
    const double gain = raise_gain(kept);
    samples.reserve(kept.size());
    for (const float s : kept) samples.push_back(quantize_sample(raised_sample(s, gain)));
  } else {
    std::vector<float> own;
    std::span<float> levelled;
    if (mixed.empty()) {
      own.assign(kept.begin(), kept.end());
      levelled = own;
    } else {
      levelled = std::span<float>(mixed).subspan(begin, end - begin);
    }
    raise_level(levelled);
    samples = quantize(resample_to_16k(levelled, rate));
  }
  if (samples.empty()) return outcome(EncodeOutcomeKind::EncodeFailed, "empty audio");

  if (auto flac = flac_file(samples); flac && is_usable_flac(*flac)) {
    return EncodedAudio{std::move(*flac), AudioFormat::Flac};
  }
  return EncodedAudio{wav_file(samples), AudioFormat::Wav};
}

}  // namespace wisp
