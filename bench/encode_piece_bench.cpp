// encode_piece on a full 30 s piece: the last piece of a take is encoded after the key is
// released, so this time is added to every take's wait.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "encode/encode_piece.h"
#include "warm/captured_audio.h"

namespace {

constexpr double kSeconds = 30.0;

// Deterministic noise in -1..1 (a linear congruential generator).
class Noise {
 public:
  double next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) / static_cast<double>(1ULL << 52) - 1.0;
  }

 private:
  std::uint64_t state_ = 0x5EEDULL;
};

// Phrases of syllables (about 5 a second) on a gliding voice of eight harmonics, separated by
// pauses, over a faint room noise; the same voice on every channel with a little level offset.
wisp::CapturedAudio speech_like(std::uint32_t rate, std::uint16_t channels) {
  const std::size_t frames = static_cast<std::size_t>(kSeconds * rate);
  wisp::CapturedAudio audio;
  audio.sample_rate = rate;
  audio.channels = channels;
  audio.background_level = 0.002f;
  audio.samples.reserve(frames * channels);
  Noise noise;
  double phase = 0.0;
  for (std::size_t k = 0; k < frames; ++k) {
    const double t = static_cast<double>(k) / rate;
    // 2.6 s phrases, then 0.3 to 0.9 s of pause.
    const double cycle = 2.6 + 0.3 + 0.6 * (0.5 + 0.5 * std::sin(t * 0.7));
    const bool speaking = std::fmod(t, cycle) < 2.6;
    const double syllable = std::pow(std::sin(std::numbers::pi * 5.0 * t), 2.0);
    const double pitch = 140.0 + 40.0 * std::sin(2 * std::numbers::pi * 0.8 * t);
    phase += 2 * std::numbers::pi * pitch / rate;
    double voice = 0.0;
    for (int h = 1; h <= 8; ++h) voice += std::sin(h * phase) / h;
    const double level = speaking ? 0.25 * syllable : 0.0;
    const double sample = level * voice / 2.7 + 0.002 * noise.next();
    for (std::uint16_t c = 0; c < channels; ++c) {
      audio.samples.push_back(static_cast<float>(sample * (1.0 - 0.1 * c)));
    }
  }
  return audio;
}

void encode(benchmark::State& state, std::uint32_t rate, std::uint16_t channels) {
  const wisp::CapturedAudio piece = speech_like(rate, channels);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const wisp::Result<wisp::EncodedAudio, wisp::EncodeOutcome> result = wisp::encode_piece(piece);
    if (!result.ok()) {
      state.SkipWithError("no file");
      return;
    }
    bytes = result.value().bytes.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  // Seconds of audio encoded per second of work.
  state.counters["x_realtime"] = benchmark::Counter(
      kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EncodePiece_48kStereo(benchmark::State& state) { encode(state, 48000, 2); }
void BM_EncodePiece_16kMono(benchmark::State& state) { encode(state, 16000, 1); }

BENCHMARK(BM_EncodePiece_48kStereo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePiece_16kMono)->Unit(benchmark::kMillisecond);

}  // namespace
