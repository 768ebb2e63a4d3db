#include "dictation/controller.h"
#include "dictation/overlay_placement.h"

namespace wisp {

void emit_state(AppState& app, const DictationState& state) {
  Shell& shell = app.neighbours.shell;
  shell.emit_event(kDictationStateEvent, dictation_state_json(state));
  if (!shell.has_overlay()) return;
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

}  // namespace wisp
