/*
 * Inserts a trimmed transcript into a target window. The target is the foreground window of
 * another process, or else the remembered window if it still exists. When that window has an
 * edit-like control, the text is pasted into it and read back; if it did not arrive, the selection
 * is replaced directly. Otherwise a clipboard owner serves the text for a simulated Ctrl+V. Each
 * failed step falls back to typing the text. The previous clipboard contents are restored after
 * each paste attempt, and `text_arrived` decides whether a control's text shows the insertion.
 */
#include "insert/insert_text.h"

#include <string>

#include <fmt/format.h>

#include "base/unicode_text.h"

namespace wisp {
namespace {

constexpr std::string_view kDidNotAppear = "the text did not appear in the text field";
constexpr std::string_view kCouldNotWriteClipboard = "couldn't write the clipboard";
constexpr std::string_view kUnreadableClipboard = "couldn't read the clipboard";

class Insertion {
 public:
  Insertion(InsertionDesktop& desktop, TargetWindowSlot& target_slot, std::string text)
      : desktop_(desktop), target_slot_(target_slot), text_(std::move(text)) {}

  // A foreground window is stored in the slot, so that a later call made while no other process's
  // window is in front can fall back on it.
  std::optional<WindowHandle> find_target() {
    if (const auto foreground = desktop_.foreground_window_of_other_process()) {
      target_slot_.set(*foreground);
      return foreground;
    }
    const auto remembered = target_slot_.get();
    if (remembered && desktop_.window_exists(*remembered)) return remembered;
    return std::nullopt;
  }

  // The target is stored because `type()` checks that window's control after typing.
  Result<InsertOutcome> run(std::optional<WindowHandle> target) {
    target_ = target;
    if (target_) {
      if (const auto control = desktop_.edit_like_control(*target_)) return edit_route(*control);
    }
    return general_route();
  }

 private:
  static constexpr InsertOutcome kTypedVerified{true, true};
  static constexpr InsertOutcome kPastedVerified{false, true};

  // The result counts as typed, since the clipboard is not involved.
  bool replace_and_check(ControlHandle control, const std::string& before) {
    desktop_.replace_selection(control, text_);
    return text_arrived(before, desktop_.control_text(control), text_);
  }

  // Edit controls can be read back, so both the paste and the repair are checked.
  Result<InsertOutcome> edit_route(ControlHandle control) {
    const std::string before = desktop_.control_text(control);
    // A clipboard holding only an image is never overwritten, so it would not be lost; the text
    // goes in by replacing the selection.
    if (desktop_.clipboard_holds_image_without_text()) {
      if (replace_and_check(control, before)) return kTypedVerified;
      return fail(std::string(kDidNotAppear));
    }
    const ClipboardText read = desktop_.clipboard_text();
    if (read.state == ClipboardText::State::unreadable) {
      if (replace_and_check(control, before)) return kTypedVerified;
      return fail(std::string(kDidNotAppear));
    }
    const std::optional<std::string> previous = read.to_restore();
    if (!desktop_.write_clipboard(text_)) {
      if (replace_and_check(control, before)) return kTypedVerified;
      return fail(std::string(kCouldNotWriteClipboard));
    }
    desktop_.paste_into(control);
    // The control is read before the clipboard is restored, and this reading is what decides the
    // paste.
    const std::string after = desktop_.control_text(control);
    restore(previous);
    if (text_arrived(before, after, text_)) return kPastedVerified;
    // The repair compares against the text from before the paste.
    if (replace_and_check(control, before)) return kTypedVerified;
    return fail(std::string(kDidNotAppear));
  }

  Result<InsertOutcome> general_route() {
    if (desktop_.clipboard_holds_image_without_text()) return type("clipboard holds an image");
    const ClipboardText read = desktop_.clipboard_text();
    // What cannot be read cannot be put back: leave it alone, as for an image.
    if (read.state == ClipboardText::State::unreadable) return type(kUnreadableClipboard);
    const std::optional<std::string> previous = read.to_restore();

    Result<std::unique_ptr<ClipboardOwner>> started = desktop_.start_clipboard_owner(text_, target_);
    if (!started) {
      return type(fmt::format("couldn't start the clipboard owner: {}", started.error()));
    }
    ClipboardOwner& owner = **started;
    const std::optional<Status> report = owner.wait_for_start(kOwnerStartLimit);
    // No report within the limit. `stop()` joins the thread and returns its report, so the
    // clipboard is restored only if the owner got as far as reporting, whether it succeeded or
    // failed.
    if (!report) {
      // A late owner may still take the clipboard: once its thread has ended, put back what
      // was there if it got as far as reporting.
      if (owner.stop()) restore(previous);
      return type("clipboard owner didn't start");
    }
    if (!report->ok()) {
      // The owner may have emptied the clipboard before it failed.
      restore(previous);
      return type(report->error());
    }

    // `keys_sent()` comes before Ctrl+V, so that the paste's read counts and reads before it do
    // not.
    if (target_) desktop_.bring_to_front(*target_);
    owner.keys_sent();
    if (!desktop_.send_ctrl_v()) {
      // Waiting for the answer lets the owner drop its publisher before the clipboard is restored.
      owner.finish();
      (void)owner.wait_for_answer(kOwnerAnswerLimit);
      restore(previous);
      return type("Ctrl+V simulation was incomplete");
    }
    const std::optional<Result<bool>> answer = owner.wait_for_answer(kOwnerAnswerLimit);
    restore(previous);
    // A missing answer, when the wait timed out, falls through to the last line.
    if (answer && !answer->ok()) return type(answer->error());
    if (answer && answer->value()) return kPastedVerified;
    return type("the focused app did not read the clipboard");
  }

  void restore(const std::optional<std::string>& previous) {
    if (!desktop_.restore_clipboard(previous)) {
      desktop_.diagnostic("couldn't restore the previous clipboard contents");
    }
  }

  // The outcome is verified only when the target's edit-like control contains the text; otherwise
  // it is typed but unverified.
  Result<InsertOutcome> type(std::string_view reason) {
    desktop_.diagnostic(
        fmt::format("clipboard paste was not confirmed ({}); typing the transcript", reason));
    if (!desktop_.type_text(text_)) {
      desktop_.diagnostic("couldn't type the transcript either: text simulation was incomplete");
      return fail("couldn't type the transcript either");
    }
    if (target_) {
      if (const auto control = desktop_.edit_like_control(*target_)) {
        if (desktop_.control_text(*control).find(text_) != std::string::npos) {
          return kTypedVerified;
        }
      }
    }
    return InsertOutcome{true, false};
  }

  InsertionDesktop& desktop_;
  TargetWindowSlot& target_slot_;
  const std::string text_;
  std::optional<WindowHandle> target_;
};

}  // namespace

// `after` must differ from `before` and contain the inserted text. If `before` already held it,
// `after` may be at most 2 scalars shorter than `before` plus `inserted`. Example: before "xy ab",
// inserted "xy", after "xy xy" gives 5 + 2 >= 5 + 2, so true.
bool text_arrived(std::string_view before, std::string_view after, std::string_view inserted) {
  if (after == before) return false;
  if (after.find(inserted) == std::string_view::npos) return false;
  if (before.find(inserted) == std::string_view::npos) return true;
  return count_scalars(after) + 2 >= count_scalars(before) + count_scalars(inserted);
}

Result<InsertOutcome> insert_text(InsertionDesktop& desktop, TargetWindowSlot& target_slot,
                                  Clock& clock, std::string_view text) {
  std::string trimmed = trim(text);
  // Whitespace-only input never reaches the desktop.
  if (trimmed.empty()) return fail("nothing to insert");
  // The desktop's pause runs only when modifiers were released and the pause is positive.
  if (desktop.release_held_modifiers()) {
    const std::chrono::milliseconds pause = desktop.modifier_release_pause();
    if (pause.count() > 0) clock.sleep_until(clock.now() + pause);
  }
  Insertion insertion(desktop, target_slot, std::move(trimmed));
  return insertion.run(insertion.find_target());
}

Result<InsertOutcome> DesktopInserter::insert_text(std::string_view text) {
  // Each call gets a fresh desktop from the factory, while the target slot is shared across calls.
  const std::unique_ptr<InsertionDesktop> desktop = factory_();
  return wisp::insert_text(*desktop, target_window_slot(), clock_, text);
}

}  // namespace wisp
