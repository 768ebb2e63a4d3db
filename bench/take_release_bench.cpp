// Release-to-insert latency of a whole take in one process: the real controller, capture
// cutting, encoder, service protocol, text stage and finisher, against a loopback service
// that answers at once. Pieces cut while the key is held are transcribed during the
// recording, so a 5-minute take should leave about as little work after the release as a
// 10-second one. The time is from the release (the Up event) to the insertion call.

#include <atomic>
#include <chrono>
#include <thread>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "support/speech_like_audio.h"
#include "take/take_world.h"
#include "transcribe/service_addresses.h"

namespace wisp {
namespace {

using Steady = std::chrono::steady_clock;

template <class Ready>
void wait_until(Ready ready) {
  while (!ready()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void BM_ReleaseToInsert(benchmark::State& state) {
  const double seconds = static_cast<double>(state.range(0));
  test::TakeWorld world(steady_clock());
  world.settings.history_enabled = false;
  world.service.set_recording(false);
  std::atomic<int> uploads{0};
  world.service.set_handler(std::string(kTranscriptionPath), [&](const test::RecordedRequest&) {
    uploads.fetch_add(1);
    const nlohmann::json segment = {{"avg_logprob", -0.1}, {"no_speech_prob", 0.01}};
    return test::LoopbackReply{
        200, nlohmann::json{{"text", "we will meet at the station tomorrow"},
                            {"language", "english"},
                            {"segments", {segment}}}
                 .dump()};
  });
  world.service.set_default(
      std::string(kChatPath),
      test::LoopbackReply{
          200, R"({"choices":[{"message":{"content":"We will meet at the station tomorrow."}}]})"});
  std::atomic<std::int64_t> inserted_at{0};
  world.inserter.answer_with([&](std::string_view) -> Result<InsertOutcome> {
    inserted_at.store(Steady::now().time_since_epoch().count());
    return InsertOutcome{false, true};
  });
  world.start();

  const auto samples = test::speech_like_samples(seconds, 16000, {});
  const test::CutTake take = test::cut_like_the_stream(samples, 16000);

  for (auto _ : state) {
    world.stream.queue_stop(test::StopAnswer::audio(take.remaining));
    const int before = uploads.load();
    inserted_at.store(0);
    const auto pressed = Steady::now();
    world.events->send(HotkeyEvent::Down);
    wait_until([&] { return world.phase() == TakePhase::Recording; });
    for (const CapturedAudio& piece : take.pieces) world.stream.push_piece(piece);
    // Held: every piece cut so far is transcribed before the release.
    wait_until([&] { return uploads.load() - before == static_cast<int>(take.pieces.size()); });
    std::this_thread::sleep_until(pressed + std::chrono::milliseconds(300));

    const auto released = Steady::now();
    world.events->send(HotkeyEvent::Up);
    wait_until([&] { return inserted_at.load() != 0; });
    const Steady::time_point inserted{Steady::duration(inserted_at.load())};
    state.SetIterationTime(std::chrono::duration<double>(inserted - released).count());
    wait_until([&] { return world.phase() == TakePhase::Idle; });
  }
  state.counters["pieces"] = static_cast<double>(take.pieces.size() + 1);
}

BENCHMARK(BM_ReleaseToInsert)
    ->Arg(10)
    ->Arg(300)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wisp
