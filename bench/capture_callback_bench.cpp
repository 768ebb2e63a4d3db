// The audio callback's work for one second of 48 kHz stereo audio delivered in 10 ms buffers:
// converting the device's 16-bit or float samples and feeding the capture state (ring, levels,
// and with a take armed the take buffer and its cutting). It runs on the audio library's thread
// under the capture lock, so it must stay a small fraction of real time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "warm/capture_state.h"
#include "warm/sample_conversion.h"

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint16_t kChannels = 2;
constexpr std::size_t kBufferSamples = kRate * kChannels / 100;  // 10 ms
constexpr int kBuffersPerSecond = 100;

// One second of a voice-like tone over faint noise, as 16-bit samples.
std::vector<std::int16_t> one_second_i16() {
  std::vector<std::int16_t> samples(kRate * kChannels);
  std::uint32_t noise = 12345;
  for (std::size_t frame = 0; frame < kRate; ++frame) {
    noise = noise * 1664525u + 1013904223u;
    const double t = static_cast<double>(frame) / kRate;
    const double voice = 0.3 * std::sin(2 * std::numbers::pi * 180 * t) *
                         (0.5 + 0.5 * std::sin(2 * std::numbers::pi * 4 * t));
    const double value = voice + 0.002 * (static_cast<double>(noise >> 16) / 32768.0 - 1.0);
    for (std::uint16_t c = 0; c < kChannels; ++c) {
      samples[frame * kChannels + c] = static_cast<std::int16_t>(value * 32767);
    }
  }
  return samples;
}

template <class Sample>
void feed_one_second(wisp::CaptureState& state, const std::vector<Sample>& second,
                     wisp::SampleFormat format, std::vector<float>& converted) {
  for (int b = 0; b < kBuffersPerSecond; ++b) {
    wisp::convert_samples(format, second.data() + b * kBufferSamples, kBufferSamples, converted);
    state.on_samples(converted, kRate, kChannels);
  }
}

template <class Sample>
void run(benchmark::State& bench, const std::vector<Sample>& second, wisp::SampleFormat format,
         bool armed) {
  auto meter = std::make_shared<wisp::Meter>(0.0f);
  wisp::CaptureState state(meter);
  state.on_stream_opened(kRate, kChannels);
  std::vector<float> converted;
  feed_one_second(state, second, format, converted);  // a full ring, as at a real press
  std::shared_ptr<wisp::PieceQueue> pieces;
  if (armed) pieces = state.arm()->pieces;
  for (auto _ : bench) {
    feed_one_second(state, second, format, converted);
    // The controller drains the pieces as they are cut (one every 30 s here).
    if (pieces) benchmark::DoNotOptimize(pieces->drain());
  }
  bench.counters["audio_s_per_s"] =
      benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}

void BM_CaptureCallbackIdleI16(benchmark::State& bench) {
  run(bench, one_second_i16(), wisp::SampleFormat::I16, false);
}
void BM_CaptureCallbackArmedI16(benchmark::State& bench) {
  run(bench, one_second_i16(), wisp::SampleFormat::I16, true);
}

std::vector<float> one_second_f32() {
  std::vector<float> out;
  const std::vector<std::int16_t> i16 = one_second_i16();
  wisp::convert_samples(wisp::SampleFormat::I16, i16.data(), i16.size(), out);
  return out;
}
void BM_CaptureCallbackIdleF32(benchmark::State& bench) {
  run(bench, one_second_f32(), wisp::SampleFormat::F32, false);
}
void BM_CaptureCallbackArmedF32(benchmark::State& bench) {
  run(bench, one_second_f32(), wisp::SampleFormat::F32, true);
}

}  // namespace

BENCHMARK(BM_CaptureCallbackIdleI16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureCallbackArmedI16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureCallbackIdleF32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureCallbackArmedF32)->Unit(benchmark::kMicrosecond);
