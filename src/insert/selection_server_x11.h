// The CLIPBOARD selection as this process serves it on X11. An X11 clipboard lives in its
// owner: the text we paste, the previous text we put back afterwards and the text of
// `copy_text` are all served by one process-wide thread, `wisp-selection`, from a hidden window
// on its own connection, until another program takes the selection. Every method may be called
// from any thread; they hand their work to the serving thread and wait for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"

namespace wisp::x11 {

// Status under a name that Xlib's `Status` macro, read later by the X11 sources, leaves alone.
using SelectionStatus = Status;

class SelectionServer {
 public:
  // The process's server, started on first use. A failure to start (no display) is kept and
  // answered by every call that needs the server.
  static SelectionServer& instance();

  // Takes CLIPBOARD with the text, with a server timestamp, and confirms the ownership. The
  // failure is "couldn't own the clipboard: {}" or "couldn't publish the transcript".
  SelectionStatus own(std::string text);
  // Gives the selection up if we hold it, leaving the clipboard empty.
  void disown();
  bool owns() const;
  // The X window that owns the selection while we hold it.
  std::uint64_t window() const;
  // The text we serve, while we hold the selection.
  std::optional<std::string> text() const;

  // Counts the requests for the text served so far (not for its list of targets).
  std::uint64_t reads() const;
  // Waits until more than `seen` text requests were served; false after `limit`.
  bool wait_for_read(std::uint64_t seen, std::chrono::milliseconds limit) const;
  // Reads told apart by the program (X client) that made them, which needs the X server's
  // resource extension.
  bool knows_readers() const;
  struct Reads {
    std::uint64_t all = 0;
    std::uint64_t by_window_owner = 0;
  };
  // The text requests served so far: in all, and to the program that owns `window`.
  Reads reads_by(std::uint64_t window) const;
  // Waits until the program that owns `window` made a text request after `seen`, or, when
  // `any`, anyone did; false after `limit`.
  bool wait_for_read_by(std::uint64_t window, Reads seen, bool any,
                        std::chrono::milliseconds limit) const;
  // Waits until another program took the selection (or we never held it); false after `limit`.
  bool wait_until_lost(std::chrono::milliseconds limit) const;

  struct State;

 private:
  SelectionServer();
  Reads reads_by_locked(std::uint64_t window) const;
  State* state_;
};

}  // namespace wisp::x11
