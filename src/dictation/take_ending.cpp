// The ways a take ends or is cleared, shared by the controller, the take finisher and the
// paste-again worker. Each names the take it ends by its generation.
#include <exception>

#include <fmt/format.h>

#include "dictation/controller.h"
#include "dictation/controller_parts.h"
#include "log/log.h"

namespace wisp {

void discard_capture(AppState& app, const CaptureHandle& handle) {
  if (app.capture) {
    app.capture->send(Stop{handle.take_id, std::make_shared<OneShot<Result<CapturedAudio>>>()});
  }
}

// Resets the take `generation` when `owned` accepts its phase, all in one locked step.
template <class Owned>
static bool reset_take_if(AppState& app, std::uint64_t generation, Owned owned) {
  std::optional<ActiveCapture> dropped;
  const bool reset = app.take.with([&](TakeControl& take) {
    if (take.generation != generation || !owned(take.phase)) return false;
    take.phase = TakePhase::Idle;
    dropped = std::move(take.capture);
    take.capture.reset();
    take.pressed_at.reset();
    take.release_pending = false;
    take.hands_free = false;
    take.tap_pending = false;
    return true;
  });
  if (!reset) return false;
  // A take ended while it still recorded: its ticker stops and the stream stops filling it.
  if (dropped) {
    dropped->stop_flag->stop();
    discard_capture(app, dropped->handle);
  }
  return true;
}

bool reset_take(AppState& app, std::uint64_t generation) {
  return reset_take_if(app, generation, [](TakePhase) { return true; });
}

void settle_to_idle(AppState& app, std::uint64_t generation, std::chrono::milliseconds delay) {
  const Instant deadline = app.clock().now() + delay;
  const bool started = app.threads.spawn("wisp-settle", [&app, generation, deadline] {
    if (!app.threads.sleep_until(deadline)) return;
    const bool settled = app.take.with([generation](const TakeControl& take) {
      return take.generation == generation && take.phase == TakePhase::Idle;
    });
    if (!settled) return;
    emit_state(app, generation, state_of(DictationPhase::Idle));
  });
  // Without its timer the overlay would stay up for good: settle now instead.
  if (!started && !app.threads.stopping()) {
    emit_state(app, generation, state_of(DictationPhase::Idle));
  }
}

void fail_take(AppState& app, std::uint64_t generation, const std::string& message) {
  log_error(app.config_folder, message);
  // A newer take has cleared the last error and the tooltip; an older failure keeps off them.
  // The check and the write are one step under the take lock, under which a new take clears
  // the error; the tooltip rides with the error state, which a newer take's states
  // always follow.
  const bool current = app.take.with([&](TakeControl& take) {
    if (take.generation != generation) return false;
    take.last_error = message;
    return true;
  });
  if (!current) return;
  emit_state(app, generation, state_of(DictationPhase::Error, message),
             fmt::format("Wisp — {}", message));
  settle_to_idle(app, generation, kSettleAfterError);
}

void end_take_unexpectedly(AppState& app, std::uint64_t generation, TakeOwner owner) {
  if (app.threads.stopping()) return;
  const auto owned = [owner](TakePhase phase) {
    return owner == TakeOwner::WhileBusy
               ? phase == TakePhase::Busy
               : phase == TakePhase::Arming || phase == TakePhase::Recording;
  };
  if (reset_take_if(app, generation, owned)) {
    fail_take(app, generation, std::string(kTakeStoppedUnexpectedly));
  }
}

bool spawn_take_thread(AppState& app, std::uint64_t generation, TakeOwner owner, std::string name,
                       std::function<void()> body) {
  const bool started =
      app.threads.spawn(name, [&app, generation, owner, name, body = std::move(body)] {
        try {
          body();
          return;
        } catch (const std::exception& error) {
          log_error(app.config_folder, fmt::format("{} failed: {}", name, error.what()));
        } catch (...) {
          log_error(app.config_folder, fmt::format("{} failed", name));
        }
        end_take_unexpectedly(app, generation, owner);
      });
  if (!started && !app.threads.stopping()) {
    log_error(app.config_folder, fmt::format("couldn't start {}", name));
    end_take_unexpectedly(app, generation, owner);
  }
  return started;
}

std::uint64_t current_generation(AppState& app) {
  return app.take.with([](const TakeControl& take) { return take.generation; });
}

void remember_target_window(AppState& app) {
  if (const std::optional<WindowHandle> window =
          app.neighbours.foreground.foreground_window_of_other_process()) {
    target_window_slot().set(*window);
  }
}

}  // namespace wisp
