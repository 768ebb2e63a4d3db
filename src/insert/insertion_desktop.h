// The desktop operations insertion is built from. The algorithm (insert_text.h) decides the
// route, the checks and the messages; a platform answers these small questions and carries
// out these small acts, and tests answer them with a fake. One insertion uses its desktop
// from one thread (the caller's worker); nothing here is called concurrently.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "insert/target_window.h"

namespace wisp {

// A child control of a window that can be read and written directly (an Edit, RichEdit or
// Scintilla control on Windows; X11 has none).
using ControlHandle = std::uint64_t;

// The clipboard owner of one paste: a thread of its own that publishes the text and tells
// whether the focused program read it. The insertion talks to it only through these calls.
class ClipboardOwner {
 public:
  virtual ~ClipboardOwner() = default;
  // The owner's start report: none when it did not come within `limit` (or the owner
  // vanished), else success or the owner's failure reason.
  virtual std::optional<Status> wait_for_start(std::chrono::milliseconds limit) = 0;
  // The paste keys are being sent: only a read from now on is the paste (a clipboard manager
  // reads a new clipboard at once, and that read says nothing about the paste).
  virtual void keys_sent() = 0;
  // No paste will come: answer at once (not rendered).
  virtual void finish() = 0;
  // No paste will come, and the owner's thread is waited for: once this returns the owner
  // touches the clipboard no more. Returns its start report, none when it never made one.
  virtual std::optional<Status> stop() = 0;
  // The answer: none when it did not come within `limit`; else the owner's failure reason,
  // or whether the focused program read the text.
  virtual std::optional<Result<bool>> wait_for_answer(std::chrono::milliseconds limit) = 0;
};

// What reading the clipboard found. A clipboard that could not be read (held by another
// program, too slow, too large) may hold anything, so it must not be overwritten: it could
// not be put back.
struct ClipboardText {
  enum class State { text, none, unreadable };
  State state = State::none;
  std::string text;

  static ClipboardText of(std::string text) { return {State::text, std::move(text)}; }
  static ClipboardText unreadable() { return {State::unreadable, {}}; }
  // What restoring puts back: the text, or nothing for an empty clipboard.
  std::optional<std::string> to_restore() const {
    if (state == State::text) return text;
    return std::nullopt;
  }
};

// Held modifiers get this long to come up before anything is inserted.
inline constexpr std::chrono::milliseconds kModifierReleasePause{20};

class InsertionDesktop {
 public:
  virtual ~InsertionDesktop() = default;

  // Sends a key-up for every modifier (Ctrl, Alt, Shift, either Win) that is down, all in one
  // injection; false when none was down.
  virtual bool release_held_modifiers() = 0;
  // How long the released modifiers are given to come up before the insertion goes on.
  virtual std::chrono::milliseconds modifier_release_pause() const {
    return kModifierReleasePause;
  }

  virtual std::optional<WindowHandle> foreground_window_of_other_process() = 0;
  virtual bool window_exists(WindowHandle window) = 0;
  // The target's edit-like control: the window itself if it is one, else the focused control
  // of its thread if that is one.
  virtual std::optional<ControlHandle> edit_like_control(WindowHandle window) = 0;
  virtual std::string control_text(ControlHandle control) = 0;
  // Replaces the control's selection with the text (undoable).
  virtual void replace_selection(ControlHandle control, std::string_view text) = 0;
  // Asks the control to paste from the clipboard.
  virtual void paste_into(ControlHandle control) = 0;

  // The clipboard's text; none when it holds no text.
  virtual ClipboardText clipboard_text() = 0;
  // True when the clipboard holds a readable image and no text.
  virtual bool clipboard_holds_image_without_text() = 0;
  virtual Status write_clipboard(std::string_view text) = 0;
  // Puts the remembered clipboard back: the text, or an empty clipboard when there was none.
  // A platform whose clipboard the user changed meanwhile may leave it alone.
  virtual Status restore_clipboard(const std::optional<std::string>& previous) = 0;
  // Starts the owner thread with the text, to be read by the program of `reader` when known;
  // the failure is the system's reason.
  virtual Result<std::unique_ptr<ClipboardOwner>> start_clipboard_owner(
      std::string text, std::optional<WindowHandle> reader) = 0;

  virtual void bring_to_front(WindowHandle window) = 0;
  // Ctrl down, V down, V up, Ctrl up in one injection; false when fewer went in.
  virtual bool send_ctrl_v() = 0;
  // Types the text as Unicode key strokes; false when fewer key strokes went in than asked.
  virtual bool type_text(std::string_view text) = 0;

  // A line for the standard error stream only (not the log).
  virtual void diagnostic(std::string_view line) = 0;
};

}  // namespace wisp
