// The controller thread: one hotkey event at a time, decided under the take lock and acted
// on after it is released.
#include <exception>

#include <fmt/format.h>

#include "base/thread_name.h"
#include "dictation/controller.h"
#include "dictation/controller_parts.h"
#include "dictation/paste_again.h"
#include "log/log.h"

namespace wisp {

namespace {

void on_down(AppState& app) {
  enum class Action { Finish, HandsFree, Ignore, Begin } action = Action::Ignore;
  std::uint64_t elapsed_ms = 0;
  std::uint64_t generation = 0;
  app.take.with([&](TakeControl& take) {
    generation = take.generation;
    if (take.hands_free) {
      take.hands_free = false;
      action = Action::Finish;
    } else if (take.tap_pending) {
      // The second press of a double tap: keep recording until the next press.
      take.hands_free = true;
      take.tap_pending = false;
      take.short_tap = false;
      take.released_at.reset();
      if (take.capture) elapsed_ms = ms_between(take.capture->recording_started, app.clock().now());
      action = Action::HandsFree;
    } else if (take.phase == TakePhase::Idle) {
      action = Action::Begin;
    }
  });
  switch (action) {
    case Action::Finish:
      finish_take(app, generation);
      return;
    case Action::HandsFree:
      emit_state(app, generation,
                 state_of(DictationPhase::Recording, std::string(kHandsFreeMessage), elapsed_ms));
      return;
    case Action::Begin:
      remember_target_window(app);
      app.take.with([&](TakeControl& take) {
        if (take.phase == TakePhase::Idle) take.pressed_at = app.clock().now();
      });
      begin_take(app);
      return;
    case Action::Ignore:
      return;  // key repeat while recording, or a press while arming or busy
  }
}

void on_up(AppState& app) {
  bool finish = false;
  std::uint64_t generation = 0;
  std::optional<std::uint64_t> tap_generation;
  Instant released_at;
  app.take.with([&](TakeControl& take) {
    const Instant now = app.clock().now();
    released_at = now;
    std::uint64_t held = 0;
    if (take.pressed_at) {
      held = ms_between(*take.pressed_at, now);
    } else if (take.capture) {
      held = ms_between(take.capture->recording_started, now);
    }
    const bool short_release = held < static_cast<std::uint64_t>(kShortTap.count());
    if (take.hands_free || take.phase == TakePhase::Idle || take.phase == TakePhase::Busy) return;
    take.held_ms = held;
    take.released_at = now;
    generation = take.generation;
    if (take.phase == TakePhase::Arming) {
      take.release_pending = true;
      take.short_tap = short_release;
    } else if (short_release) {
      take.tap_pending = true;
      take.short_tap = true;
      tap_generation = take.generation;
    } else {
      take.short_tap = false;
      finish = true;
    }
  });
  if (tap_generation) open_tap_window(app, *tap_generation, released_at);
  if (finish) finish_take(app, generation);
}

// A take that is only the way into the paste chord: when the paste hotkey contains the
// dictation hotkey (Ctrl+Win, then V), the dictation chord is held for a moment and left as V
// goes down. Such a take was released as a short tap and is still in its tap window.
bool is_paste_chord_prefix(const TakeControl& take) {
  if (take.hands_free) return false;
  if (take.phase == TakePhase::Recording) return take.tap_pending;
  if (take.phase == TakePhase::Arming) return take.release_pending && take.short_tap;
  return false;
}

// Paste-again holds the controller like a take of its own: no take begins and no second
// paste-again starts until its insertion has ended. A real recording ignores it; a take that
// was only the prefix of the paste chord is dropped unheard first. The new generation keeps
// the dropped take's arming thread and tap timer off the paste-again.
void on_paste_again(AppState& app) {
  std::uint64_t generation = 0;
  bool dropped_take = false;
  std::optional<ActiveCapture> dropped_capture;
  const bool began = app.take.with([&](TakeControl& take) {
    if (take.phase != TakePhase::Idle) {
      if (!is_paste_chord_prefix(take)) return false;
      dropped_take = true;
      dropped_capture = std::move(take.capture);
      take.capture.reset();
      take.pressed_at.reset();
      take.released_at.reset();
      take.release_pending = false;
      take.tap_pending = false;
      take.short_tap = false;
    }
    generation = begin_generation_locked(app, take);
    take.phase = TakePhase::Busy;
    return true;
  });
  if (!began) return;
  if (dropped_capture) {
    dropped_capture->stop_flag->stop();
    discard_capture(app, dropped_capture->handle);
  }
  if (dropped_take) emit_state(app, generation, state_of(DictationPhase::Idle));
  start_paste_again(app, generation);
}

}  // namespace

void handle_hotkey_event(AppState& app, HotkeyEvent event) {
  switch (event) {
    case HotkeyEvent::Down:
      on_down(app);
      return;
    case HotkeyEvent::Up:
      on_up(app);
      return;
    case HotkeyEvent::PasteAgain:
      on_paste_again(app);
      return;
  }
}

void run_controller(AppState& app, Channel<HotkeyEvent>& events) {
  while (std::optional<HotkeyEvent> event = events.receive()) {
    // One event's failure ends the take it was about, never the controller.
    try {
      handle_hotkey_event(app, *event);
    } catch (const std::exception& error) {
      log_error(app.config_folder, fmt::format("hotkey event failed: {}", error.what()));
      end_take_unexpectedly(app, current_generation(app), TakeOwner::WhileRecording);
    } catch (...) {
      log_error(app.config_folder, "hotkey event failed");
      end_take_unexpectedly(app, current_generation(app), TakeOwner::WhileRecording);
    }
  }
}

std::thread start_controller(AppState& app, std::shared_ptr<Channel<HotkeyEvent>> events) {
  return std::thread([&app, events = std::move(events)] {
    set_current_thread_name("murmura-dictation");
    run_controller(app, *events);
  });
}

void toggle_test_recording(AppState& app) {
  remember_target_window(app);
  TakePhase phase;
  std::uint64_t generation = 0;
  app.take.with([&](TakeControl& take) {
    phase = take.phase;
    generation = take.generation;
    if (phase == TakePhase::Idle && !take.pressed_at) take.pressed_at = app.clock().now();
  });
  if (phase == TakePhase::Recording) finish_take(app, generation);
  if (phase == TakePhase::Idle) begin_take(app);
}

}  // namespace wisp
