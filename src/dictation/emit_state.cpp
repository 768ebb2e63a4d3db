// The visible state on its way to the windows: one ordered path for every thread.
#include <exception>

#include <fmt/format.h>

#include "dictation/controller.h"
#include "dictation/controller_parts.h"
#include "dictation/overlay_placement.h"
#include "log/log.h"

namespace wisp {
namespace {

void show_state(Shell& shell, const QueuedState& queued) {
  const DictationState& state = queued.state;
  if (queued.tooltip) shell.set_tray_tooltip(*queued.tooltip);
  shell.emit_event(kDictationStateEvent, dictation_state_json(state));
  if (queued.event_only || !shell.has_overlay()) return;
  if (state.phase == DictationPhase::Idle) {
    shell.hide_overlay();
    return;
  }
  const ScreenSize size = overlay_size(state.phase);
  shell.set_overlay_size(size.width, size.height);
  std::optional<Monitor> monitor;
  if (const std::optional<ScreenPoint> cursor = shell.cursor_position()) {
    monitor = monitor_at(shell.monitors(), *cursor);
  }
  if (!monitor) monitor = shell.fallback_monitor();
  // Without any monitor the overlay stays where it is; it is still shown.
  if (monitor) shell.move_overlay(overlay_position(*monitor, shell.overlay_outer_size()));
  shell.show_overlay();
}

// Reports a state the shell failed to show. Nothing escapes: the emitting turn goes on.
void report_not_shown(AppState& app, const char* what) noexcept {
  try {
    log_error(app.config_folder, what ? fmt::format("dictation state not shown: {}", what)
                                      : std::string("dictation state not shown"));
  } catch (...) {
    // Not even the log line could be made; the next state is still shown.
  }
}

// Gives the emitting turn back unless the queue already ended it, so that a turn left by an
// exception never keeps every later state from being shown.
class TurnGuard {
 public:
  explicit TurnGuard(StateQueue& states) : states_(states) {}
  ~TurnGuard() {
    if (!ended_) states_.abandon_turn();
  }
  TurnGuard(const TurnGuard&) = delete;
  TurnGuard& operator=(const TurnGuard&) = delete;
  void ended() { ended_ = true; }

 private:
  StateQueue& states_;
  bool ended_ = false;
};

void publish(AppState& app, std::uint64_t generation, QueuedState state) {
  if (!app.states.offer(generation, std::move(state))) return;
  // This thread's turn: emit until the queue is empty, including what other threads queue
  // meanwhile, so the order of the queue is the order the windows see.
  TurnGuard turn(app.states);
  for (;;) {
    std::optional<QueuedState> next = app.states.next();
    if (!next) {
      turn.ended();  // another thread may hold the next turn already
      return;
    }
    try {
      show_state(app.neighbours.shell, *next);
    } catch (const std::exception& error) {
      report_not_shown(app, error.what());
    } catch (...) {
      report_not_shown(app, nullptr);
    }
  }
}

}  // namespace

void emit_state(AppState& app, std::uint64_t generation, const DictationState& state,
                std::optional<std::string> tooltip) {
  publish(app, generation, QueuedState{state, false, std::move(tooltip)});
}

void emit_level_tick(AppState& app, std::uint64_t generation, const DictationState& state) {
  publish(app, generation, QueuedState{state, true, std::nullopt});
}

std::uint64_t begin_generation_locked(AppState& app, TakeControl& take) {
  const std::uint64_t generation = ++take.generation;
  app.states.begin_generation(generation);
  return generation;
}

}  // namespace wisp
