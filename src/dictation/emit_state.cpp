// The visible state on its way to the windows: one ordered path for every thread.
#include <exception>

#include <fmt/format.h>

#include "dictation/controller.h"
#include "dictation/controller_parts.h"
#include "dictation/overlay_placement.h"
#include "lib/log.h"

namespace wisp {
namespace {

void show_state(Shell& shell, const QueuedState& queued) {
  const DictationState& state = queued.state;
  shell.emit_event(kDictationStateEvent, dictation_state_json(state));
  if (queued.event_only || !shell.has_overlay()) return;
  if (state.phase == "idle") {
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

void publish(AppState& app, std::uint64_t generation, QueuedState state) {
  if (!app.states.offer(generation, std::move(state))) return;
  // This thread's turn: emit until the queue is empty, including what other threads queue
  // meanwhile, so the order of the queue is the order the windows see.
  while (std::optional<QueuedState> next = app.states.next()) {
    try {
      show_state(app.neighbours.shell, *next);
    } catch (const std::exception& error) {
      log_error(app.config_folder, fmt::format("dictation state not shown: {}", error.what()));
    } catch (...) {
      log_error(app.config_folder, "dictation state not shown");
    }
  }
}

}  // namespace

void emit_state(AppState& app, std::uint64_t generation, const DictationState& state) {
  publish(app, generation, QueuedState{state, false});
}

void emit_level_tick(AppState& app, std::uint64_t generation, const DictationState& state) {
  publish(app, generation, QueuedState{state, true});
}

std::uint64_t begin_generation_locked(AppState& app) {
  const std::uint64_t generation = ++app.take.generation;
  app.states.begin_generation(generation);
  return generation;
}

}  // namespace wisp
