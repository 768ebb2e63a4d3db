// What the controller needs from the desktop shell: events to the windows, the overlay
// window, the cursor and monitors, and the tray tooltip. The Qt shell implements it for the
// desktop program; headless runs and tests plug in their own.
//
// Every call may come from any thread (the controller, the level ticker, the take finisher);
// the implementation marshals to its GUI thread. Failures of window calls are ignored by the
// caller, so the calls return nothing (or none when a value cannot be read).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace wisp {

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

struct ScreenSize {
  int width = 0;
  int height = 0;
};

// A monitor's rectangle in physical pixels (position and full size) and its scale factor.
struct Monitor {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  double scale = 1.0;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Sends `event` with its JSON payload to every window.
  virtual void emit_event(std::string_view event, std::string_view json_payload) = 0;

  // False when there is no window labelled "overlay".
  virtual bool has_overlay() = 0;
  virtual void hide_overlay() = 0;
  virtual void show_overlay() = 0;
  // Logical pixels.
  virtual void set_overlay_size(int width, int height) = 0;
  // Physical pixels, frame included; none when it cannot be read.
  virtual std::optional<ScreenSize> overlay_outer_size() = 0;
  // Top-left corner in physical pixels.
  virtual void move_overlay(ScreenPoint position) = 0;

  // Physical pixels; none when it cannot be read.
  virtual std::optional<ScreenPoint> cursor_position() = 0;
  virtual std::vector<Monitor> monitors() = 0;
  // The monitor to use when the cursor lies on none: the overlay's current or the primary.
  virtual std::optional<Monitor> fallback_monitor() = 0;

  // No-op when there is no tray.
  virtual void set_tray_tooltip(std::string_view text) = 0;
};

}  // namespace wisp
