// The X connection every X11 backend opens (the keyboard listener, the clipboard owner,
// insertion, the app context). Opening through here gives each connection the process-wide
// set-up Xlib needs once: XInitThreads before the first connection, one error handler under
// which the errors we expect (a window that vanished, a key grab held by another program)
// are caught by the code that asked for them, and an IO-error handler that marks the
// connection lost instead of ending the program when the server goes away.
//
// Rules for callers: a connection has one thread using it at a time; include this header only from
// *_x11.cpp files, after every header of ours: Xlib defines `Status` as a macro, which would
// rename our own `Status` type in any header read after it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

#include <X11/Xlib.h>

namespace wisp::x11 {

struct DisplayCloser {
  void operator()(Display* display) const;
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Opens the display named by DISPLAY. The failure says "no X11 display: {}" with the reason,
// and under a Wayland session without X11 access it says that an X11 session is needed.
Result<DisplayPtr> open_display();

// A connection lent for one short job (a window query, an insertion) and given back to a small
// pool when the job ends, so that the next job skips the connection's set-up: tens of
// milliseconds on a busy server, on the path from the hotkey to the text. Its user has it to
// itself until it is given back; what the job left queued is dropped then. A lent connection
// whose server went away is closed instead of pooled, and is never lent.
struct DisplayLender {
  void operator()(Display* display) const;
};
using LentDisplay = std::unique_ptr<Display, DisplayLender>;

// A pooled connection to the display named by DISPLAY, or a new one (failing as open_display).
Result<LentDisplay> borrow_display();

// True once the server connection broke (the server died or closed it). A lost connection
// answers nothing; its user should close it and report or reopen.
bool connection_lost(Display* display);

// Waits until the server sends something on the connection, at most until `limit` (and at most
// a few milliseconds at a time, so that what Xlib read ahead is looked at again soon), then
// reads what came into Xlib's queue. False once `limit` has passed or the connection is lost. For loops that look for
// one event: a fixed sleep between looks would add its whole length to every answer.
bool await_server(Display* display, std::chrono::steady_clock::time_point limit);

// Catches the X protocol errors of one connection raised on this thread while it lives;
// errors outside a trap are written to standard error and otherwise ignored. Traps nest.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits until the server has answered every request sent so far (XSync), then returns the
  // first error caught since the trap was set or last asked, and forgets it.
  std::optional<XErrorEvent> sync_and_take();

  // The first error caught so far, without a round trip.
  std::optional<XErrorEvent> take();

 private:
  friend int handle_error(Display*, XErrorEvent*) noexcept;
  Display* display_;
  ErrorTrap* outer_;
  std::optional<XErrorEvent> first_;
};

// The server's short description of an error code ("BadWindow (invalid Window parameter)").
std::string error_text(Display* display, const XErrorEvent& error);

}  // namespace wisp::x11
