// Starting a take: the overlay shows at once, and the arming thread waits for the capture
// stream so that the controller thread never does.
#include <fmt/format.h>

#include "base/ids.h"
#include "dictation/controller.h"
#include "dictation/controller_parts.h"
#include "hotkey/hotkey_label.h"
#include "log/log.h"

namespace wisp {

namespace {

float meter_level(const std::shared_ptr<Meter>& meter) {
  return meter ? shown_level(meter->load()) : 0.0f;
}

// Asks the capture stream to arm; the handle, or the text that ends the take. None when
// shutdown began while waiting.
std::optional<Result<CaptureHandle>> arm_capture(AppState& app,
                                                 std::optional<std::string> microphone,
                                                 Instant deadline) {
  auto reply = std::make_shared<OneShot<Result<CaptureHandle>>>();
  if (!app.capture || !app.capture->send(Arm{std::move(microphone), reply})) {
    return Result<CaptureHandle>(fail("Microphone watcher stopped."));
  }
  std::optional<Result<CaptureHandle>> answer =
      reply->receive_until(app.clock(), deadline, app.threads.stop_token());
  if (app.threads.stopping()) return std::nullopt;
  if (!answer)
    return Result<CaptureHandle>(fail("The microphone didn't respond in time. Try the key again."));
  return answer;
}

void run_arming(AppState& app, std::uint64_t generation) {
  std::optional<std::string> microphone =
      app.settings.with([](const Settings& settings) { return settings.microphone; });
  const Instant sent_at = app.clock().now();
  std::optional<Result<CaptureHandle>> reply =
      arm_capture(app, std::move(microphone), sent_at + kArmLimit);
  if (!reply) return;  // shutting down: the stream stops the take nobody took
  Result<CaptureHandle>& armed = *reply;

  if (!armed) {
    const bool current = app.take.with([generation](const TakeControl& take) {
      return take.generation == generation && take.phase == TakePhase::Arming;
    });
    if (!current) return;
    reset_take(app, generation);
    fail_take(app, generation, armed.error());
    return;
  }

  const Instant started = app.clock().now();
  ActiveCapture capture{.handle = std::move(armed.value()),
                        .recording_started = started,
                        .open_wait_ms = ms_between(sent_at, started),
                        .generation = generation};
  const std::string notice = capture.handle.notice;
  bool released = false;
  bool quick = false;  // live within a tap's time of the press
  const bool current = app.take.with([&](TakeControl& take) {
    if (take.generation != generation || take.phase != TakePhase::Arming) return false;
    quick = !take.pressed_at || started - *take.pressed_at < kShortTap;
    released = take.release_pending;
    take.release_pending = false;
    if (released && quick) take.tap_pending = true;
    take.capture = capture;
    take.phase = TakePhase::Recording;
    return true;
  });
  if (!current) {
    discard_capture(app, capture.handle);
    return;
  }
  if (!notice.empty()) log_info(app.config_folder, notice);

  if (!released) {
    start_level_ticker(app, capture);
  } else if (!quick) {
    finish_take(app, generation);  // released long before the stream went live
  } else {
    start_level_ticker(app, capture);
    open_tap_window(app, generation, started);
  }
}

}  // namespace

void begin_take(AppState& app) {
  std::uint64_t generation = 0;
  Instant pressed_at;
  const bool began = app.take.with([&](TakeControl& take) {
    if (take.phase != TakePhase::Idle) return false;
    generation = begin_generation_locked(app, take);
    take.held_ms = 0;
    take.short_tap = false;
    take.phase = TakePhase::Arming;
    take.released_at.reset();
    // The controller thread stamps the press before it remembers the target window.
    if (!take.pressed_at) take.pressed_at = app.clock().now();
    pressed_at = *take.pressed_at;
    take.take_id = make_id(unix_time_ms());
    take.keydown_overlay_ms = 0;
    // In the same step as the new generation: an older take's failure either came before
    // and is cleared here, or comes after and sees it is no longer current.
    take.last_error.reset();
    return true;
  });
  if (!began) return;
  // Pieces of an abandoned take must not join this one.
  app.chunk_slots.set(ChunkSlots{});
  const Hotkey hotkey = app.settings.with([](const Settings& settings) { return settings.hotkey; });
  emit_state(app, generation,
             state_of(DictationPhase::Recording, std::nullopt, 0, meter_level(app.meter)),
             fmt::format("Wisp — hold {}", hotkey_label(hotkey)));

  const std::uint64_t overlay_ms = ms_between(pressed_at, app.clock().now());
  app.take.with([&](TakeControl& take) {
    if (take.generation == generation) take.keydown_overlay_ms = overlay_ms;
  });
  log_info(app.config_folder, fmt::format("listen keydown_overlay_ms={}", overlay_ms));

  spawn_take_thread(app, generation, TakeOwner::WhileRecording, "wisp-arm",
                    [&app, generation] { run_arming(app, generation); });
}

}  // namespace wisp
