// The ways a take ends or is cleared, shared by the controller, the take finisher and the
// paste-again worker.
#include <fmt/format.h>

#include "dictation/controller.h"
#include "dictation/controller_parts.h"
#include "lib/log.h"

namespace wisp {

void reset_take(AppState& app) {
  std::optional<ActiveCapture> dropped;
  {
    std::lock_guard lock(app.take_mutex);
    TakeControl& take = app.take;
    take.phase = TakePhase::Idle;
    dropped = std::move(take.capture);
    take.capture.reset();
    take.pressed_at.reset();
    take.release_pending = false;
    take.hands_free = false;
    take.tap_pending = false;
  }
  // The level ticker of a dropped capture must not keep emitting "recording".
  if (dropped) dropped->stop_flag->stop();
}

void settle_to_idle(AppState& app, std::uint64_t generation, std::chrono::milliseconds delay) {
  const Instant deadline = app.clock().now() + delay;
  app.threads.spawn("wisp-settle", [&app, generation, deadline] {
    if (!app.threads.sleep_until(deadline)) return;
    {
      std::lock_guard lock(app.take_mutex);
      if (app.take.generation != generation || app.take.phase != TakePhase::Idle) return;
    }
    emit_state(app, state_of("idle"));
  });
}

void fail_take(AppState& app, const std::string& message) {
  log_error(app.config_folder, message);
  {
    std::lock_guard lock(app.last_error_mutex);
    app.last_error = message;
  }
  app.neighbours.shell.set_tray_tooltip(fmt::format("Wisp — {}", message));
  emit_state(app, state_of("error", message));
  settle_to_idle(app, current_generation(app), kSettleAfterError);
}

std::uint64_t current_generation(AppState& app) {
  std::lock_guard lock(app.take_mutex);
  return app.take.generation;
}

void remember_target_window(AppState& app) {
  if (const std::optional<WindowHandle> window =
          app.neighbours.foreground.foreground_window_of_other_process()) {
    target_window_slot().set(*window);
  }
}

}  // namespace wisp
