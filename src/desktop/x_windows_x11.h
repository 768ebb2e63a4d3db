// Questions about top-level windows on X11, shared by insertion and the app context: which
// window is in front, whose process it is, what its title says, and bringing one back to the
// front. Every call traps the BadWindow of a window that vanished meanwhile and answers as if
// it were gone. Include only from *_x11.cpp files, after every header of ours.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "desktop/x_display_x11.h"

namespace wisp::x11 {

// The focused top-level window: _NET_ACTIVE_WINDOW when a window manager publishes it, else
// the input focus walked up to the child of the root. None when nothing has the focus.
std::optional<Window> active_window(Display* display);

bool window_exists(Display* display, Window window);

// The process that made the window: _NET_WM_PID, else the X server's record of the client.
std::optional<std::uint64_t> window_process_id(Display* display, Window window);

// _NET_WM_NAME, else WM_NAME in the locale's encoding converted to UTF-8; empty when unset.
std::string window_title(Display* display, Window window);

// Asks the window manager to activate the window (as a pager would), or without one raises it
// and gives it the input focus; then waits briefly until it is the active window.
void activate_window(Display* display, Window window);

// The executable of a process ("/proc/PID/exe"); empty when it cannot be read.
std::string process_executable(std::uint64_t process_id);

}  // namespace wisp::x11
