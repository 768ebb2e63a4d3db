// The delayed actions of a recording take: the level ticker and the tap window.
#include "base/ids.h"
#include "dictation/controller.h"
#include "dictation/controller_parts.h"

namespace wisp {

namespace {

void run_level_ticker(AppState& app, std::shared_ptr<TickerStop> stop, std::shared_ptr<Meter> meter,
                      Instant recording_started, std::uint64_t generation) {
  Instant next = recording_started;
  while (!stop->stopped()) {
    drain_pieces(app);
    const bool hands_free = app.take.with([](const TakeControl& take) { return take.hands_free; });
    const Instant now = app.clock().now();
    std::optional<std::string> message;
    if (hands_free) message = std::string(kHandsFreeMessage);
    const float level = meter ? shown_level(meter->load()) : 0.0f;
    // Only the event: moving the overlay every tick would fight the window manager. A tick
    // that arrives after the take moved on is dropped by the state queue.
    emit_level_tick(app, generation,
                    state_of(DictationPhase::Recording, std::move(message),
                             ms_between(recording_started, now), level));
    // Ticks keep to a fixed beat from the start of recording; after a long stall (a suspended
    // machine) the beat restarts instead of catching up tick by tick.
    next += kTickerPeriod;
    if (next + kTickerPeriod < now) next = now + kTickerPeriod;
    if (!app.threads.sleep_until(next)) return;
  }
  drain_pieces(app);
}

}  // namespace

void start_level_ticker(AppState& app, const ActiveCapture& capture) {
  std::shared_ptr<Meter> meter = capture.handle.meter ? capture.handle.meter : app.meter;
  spawn_take_thread(app, capture.generation, TakeOwner::WhileRecording, "wisp-level",
                    [&app, stop = capture.stop_flag, meter = std::move(meter),
                     started = capture.recording_started, generation = capture.generation] {
                      run_level_ticker(app, stop, meter, started, generation);
                    });
}

void open_tap_window(AppState& app, std::uint64_t generation, Instant opened_at) {
  const Instant deadline = opened_at + kTapWindow;
  spawn_take_thread(app, generation, TakeOwner::WhileRecording, "wisp-tap",
                    [&app, generation, deadline] {
                      if (!app.threads.sleep_until(deadline)) return;
                      const bool tapped = app.take.with([generation](const TakeControl& take) {
                        return take.tap_pending && take.generation == generation &&
                               take.phase == TakePhase::Recording;
                      });
                      if (!tapped) return;
                      finish_take(app, generation);
                    });
}

}  // namespace wisp
