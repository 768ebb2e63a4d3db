/*
 * Placement arithmetic for the overlay: its logical size per phase, the monitor whose half-open
 * rectangle holds a point, and a top-left corner computed from a monitor and the measured outer
 * size.
 */
#include "dictation/overlay_placement.h"

namespace wisp {

ScreenSize overlay_size(DictationPhase phase) {
  switch (phase) {
    case DictationPhase::Error:
      return {340, 148};
    case DictationPhase::Idle:
    case DictationPhase::Recording:
    case DictationPhase::Transcribing:
    case DictationPhase::Done:
    case DictationPhase::Typed:
      break;
  }
  return {280, 56};
}

std::optional<Monitor> monitor_at(const std::vector<Monitor>& monitors, ScreenPoint point) {
  for (const Monitor& monitor : monitors) {
    // Half-open on each axis: for a monitor at x 0 with width 1920, x 1920 lies on the next
    // monitor.
    const bool inside_x = point.x >= monitor.x && point.x - monitor.x < monitor.width;
    const bool inside_y = point.y >= monitor.y && point.y - monitor.y < monitor.height;
    if (inside_x && inside_y) return monitor;
  }
  return std::nullopt;
}

ScreenPoint overlay_position(const Monitor& monitor, std::optional<ScreenSize> outer_size) {
  const ScreenSize outer = outer_size.value_or(kFallbackOuterSize);
  // Integer division rounds toward zero, also when the overlay is wider than the monitor.
  const int x = monitor.x + (monitor.width - outer.width) / 2;
  // Converts the logical margin to physical pixels: scale 1.5 gives 117, and the cast truncates.
  const int margin = static_cast<int>(78.0 * monitor.scale);
  int y = monitor.y + monitor.height - (outer.height + margin);
  if (y < monitor.y) y = monitor.y;
  return {x, y};
}

}  // namespace wisp
