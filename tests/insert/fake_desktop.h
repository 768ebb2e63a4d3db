// An InsertionDesktop that plays a whole desktop in memory: a foreground window, windows that
// exist or vanished, edit controls that do or do not accept a paste or a replace, a clipboard
// with text or an image, a clipboard owner whose start and answer are scripted, and a keyboard
// that may lose key strokes. Every act is recorded in order.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "insert/insertion_desktop.h"

namespace wisp::test {

struct FakeDesktop final : InsertionDesktop {
  // The scripted world.
  bool modifiers_held = false;
  std::optional<WindowHandle> foreground;
  std::set<WindowHandle> windows;
  std::map<WindowHandle, ControlHandle> edit_controls;
  std::map<ControlHandle, std::string> control_texts;
  bool control_accepts_paste = true;
  bool control_accepts_replace = true;
  std::optional<std::string> clipboard;
  bool clipboard_image = false;
  // Held by another program, too slow or too large to read.
  bool clipboard_unreadable = false;
  bool clipboard_write_fails = false;
  bool restore_fails = false;
  std::optional<std::string> owner_thread_error;
  std::optional<Status> owner_start_report = Status();
  // An owner that reports only after the insertion stopped waiting: it publishes when stopped.
  bool owner_starts_late = false;
  bool ctrl_v_complete = true;
  // False plays an owner that does not answer in time.
  bool owner_answers = true;
  bool app_reads_clipboard = true;
  bool typing_complete = true;
  std::chrono::milliseconds release_pause = kModifierReleasePause;

  // What happened.
  std::vector<std::string> acts;
  std::vector<std::string> diagnostics;
  std::string typed;
  std::string published;

  bool release_held_modifiers() override {
    if (!modifiers_held) return false;
    acts.push_back("release modifiers");
    return true;
  }
  std::chrono::milliseconds modifier_release_pause() const override { return release_pause; }
  std::optional<WindowHandle> foreground_window_of_other_process() override { return foreground; }
  bool window_exists(WindowHandle window) override { return windows.count(window) != 0; }
  std::optional<ControlHandle> edit_like_control(WindowHandle window) override {
    const auto found = edit_controls.find(window);
    if (found == edit_controls.end()) return std::nullopt;
    return found->second;
  }
  std::string control_text(ControlHandle control) override { return control_texts[control]; }
  void replace_selection(ControlHandle control, std::string_view text) override {
    acts.push_back("replace selection");
    if (control_accepts_replace) control_texts[control] += text;
  }
  void paste_into(ControlHandle control) override {
    acts.push_back("paste message");
    if (control_accepts_paste && clipboard) control_texts[control] += *clipboard;
  }
  ClipboardText clipboard_text() override {
    if (clipboard_unreadable) return ClipboardText::unreadable();
    if (clipboard) return ClipboardText::of(*clipboard);
    return {};
  }
  bool clipboard_holds_image_without_text() override { return clipboard_image && !clipboard; }
  Status write_clipboard(std::string_view text) override {
    acts.push_back("write clipboard");
    if (clipboard_write_fails) return fail("locked");
    clipboard = std::string(text);
    return {};
  }
  Status restore_clipboard(const std::optional<std::string>& previous) override {
    acts.push_back(previous ? "restore " + *previous : "restore empty");
    if (restore_fails) return fail("locked");
    clipboard = previous;
    return {};
  }

  struct Owner final : ClipboardOwner {
    FakeDesktop& desktop;
    bool told = false;
    explicit Owner(FakeDesktop& d) : desktop(d) {}
    std::optional<Status> wait_for_start(std::chrono::milliseconds) override {
      if (desktop.owner_starts_late) return std::nullopt;
      return desktop.owner_start_report;
    }
    std::optional<Status> stop() override {
      desktop.acts.push_back("owner stop");
      if (!desktop.owner_starts_late) return desktop.owner_start_report;
      if (desktop.owner_start_report && desktop.owner_start_report->ok()) {
        desktop.clipboard = desktop.published;
      }
      return desktop.owner_start_report;
    }
    void keys_sent() override {
      desktop.acts.push_back("keys sent");
      told = true;
    }
    void finish() override { desktop.acts.push_back("owner finish"); }
    std::optional<Result<bool>> wait_for_answer(std::chrono::milliseconds) override {
      if (!told) return Result<bool>(false);
      if (!desktop.owner_answers) return std::nullopt;
      return Result<bool>(desktop.app_reads_clipboard);
    }
  };
  Result<std::unique_ptr<ClipboardOwner>> start_clipboard_owner(
      std::string text, std::optional<WindowHandle> /*reader*/) override {
    if (owner_thread_error) return fail(*owner_thread_error);
    acts.push_back("owner publishes " + text);
    published = text;
    if (!owner_starts_late && owner_start_report && owner_start_report->ok()) clipboard = text;
    return std::unique_ptr<ClipboardOwner>(std::make_unique<Owner>(*this));
  }
  void bring_to_front(WindowHandle window) override {
    acts.push_back("front " + std::to_string(window));
  }
  bool send_ctrl_v() override {
    acts.push_back("ctrl+v");
    return ctrl_v_complete;
  }
  bool type_text(std::string_view text) override {
    acts.push_back("type");
    if (!typing_complete) return false;
    typed += text;
    return true;
  }
  void diagnostic(std::string_view line) override { diagnostics.emplace_back(line); }
};

}  // namespace wisp::test
