// The release's share of the real warm capture stream, against the private PulseAudio server
// (bench/capture_release.sh): the time from sending Stop to holding the take's audio, after a
// take of a fifth of a second armed on a stream that idled in large buffers since the last
// take (the stream as it runs) or on one kept live by a reader of its meter (as every stream
// ran before idle streams batched). The counters give the Arm round trip and the take's length
// beyond its pre-roll: the take's own fifth of a second, plus, on an idle clocked microphone,
// the audio from before the arm that the server still held.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "audio/system_audio_backend.h"
#include "warm/capture_stream.h"

namespace wisp {
namespace {

using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

double seconds_since(Steady::time_point start) {
  return std::chrono::duration<double>(Steady::now() - start).count();
}

void BM_StopAfterArm(benchmark::State& state) {
  const bool kept_live = state.range(0) != 0;
  auto backend = make_system_audio_backend();
  auto commands = std::make_shared<WarmChannel>();
  auto meter = std::make_shared<Meter>(0.0f);
  CaptureStreamOptions options;
  options.log_info = [](const std::string&) {};
  auto stream = start_capture_stream(*backend, commands, meter, options);
  const auto limit = Steady::now() + 10s;
  while (stream->device_status().active_name.empty()) {
    if (Steady::now() > limit) {
      state.SkipWithError("no microphone opened");
      return;
    }
    std::this_thread::sleep_for(20ms);
  }

  // The settings page reads the meter every 120 ms while it shows it.
  std::atomic<bool> reading{kept_live};
  std::thread reader([&] {
    while (reading.load()) {
      (void)meter->load();
      std::this_thread::sleep_for(120ms);
    }
  });

  double arm_seconds = 0.0;
  double recorded_ms = 0.0;
  std::vector<double> stop_seconds;
  for (auto _ : state) {
    std::this_thread::sleep_for(1200ms);  // idle long enough for a full ring
    auto armed = std::make_shared<OneShot<Result<CaptureHandle>>>();
    const auto arm_sent = Steady::now();
    commands->send(Arm{std::nullopt, armed});
    auto handle = armed->receive_until(steady_clock(), steady_clock().now() + 5s);
    arm_seconds += seconds_since(arm_sent);
    if (!handle || !handle->ok()) {
      state.SkipWithError("the arm failed");
      break;
    }
    std::this_thread::sleep_for(200ms);

    auto stopped = std::make_shared<OneShot<Result<CapturedAudio>>>();
    const auto stop_sent = Steady::now();
    commands->send(Stop{(*handle)->take_id, stopped});
    auto audio = stopped->receive_until(steady_clock(), steady_clock().now() + 5s);
    stop_seconds.push_back(seconds_since(stop_sent));
    state.SetIterationTime(stop_seconds.back());
    if (!audio || !audio->ok()) {
      state.SkipWithError("the stop failed");
      break;
    }
    const double beyond =
        static_cast<double>((*audio)->samples.size()) - static_cast<double>((*handle)->pre_roll);
    recorded_ms += beyond * 1000.0 / (*audio)->sample_rate / (*audio)->channels;
  }
  reading.store(false);
  reader.join();
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["arm_us"] = iterations > 0 ? 1e6 * arm_seconds / iterations : 0.0;
  state.counters["after_pre_roll_ms"] = iterations > 0 ? recorded_ms / iterations : 0.0;
  // The mean above is at the mercy of one stall on a loaded machine; the median is not.
  std::sort(stop_seconds.begin(), stop_seconds.end());
  state.counters["stop_median_us"] =
      stop_seconds.empty() ? 0.0 : 1e6 * stop_seconds[stop_seconds.size() / 2];
}
BENCHMARK(BM_StopAfterArm)
    ->ArgName("kept_live")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20);

}  // namespace
}  // namespace wisp
