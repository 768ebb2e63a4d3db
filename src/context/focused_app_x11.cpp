#include "context/focused_app.h"

#include "desktop/x_windows_x11.h"

namespace wisp {

FocusedApp read_focused_app() {
  FocusedApp app;
  // A lent connection per call: the take finisher and the command line call from their own
  // threads.
  Result<x11::LentDisplay> display = x11::borrow_display();
  if (!display) return app;
  const auto window = x11::active_window(display->get());
  if (!window) return app;
  app.title = x11::window_title(display->get(), *window);
  if (const auto pid = x11::window_process_id(display->get(), *window)) {
    app.process_path = x11::process_executable(*pid);
  }
  return app;
}

}  // namespace wisp
