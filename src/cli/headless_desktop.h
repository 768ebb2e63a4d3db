// The desktop as `wisp-cli dictate` sees it: no windows, no overlay, no tray, no focused
// application. Each dictation state goes to stderr as a JSON line, the final text to stdout.
#pragma once

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "context/app_context.h"
#include "dictation/dictation_state.h"
#include "dictation/shell.h"
#include "insert/target_window.h"
#include "insert/text_inserter.h"

namespace wisp::cli {

class StderrShell final : public Shell {
 public:
  void emit_event(std::string_view event, std::string_view json_payload) override {
    if (event != kDictationStateEvent) return;
    const nlohmann::json state = nlohmann::json::parse(json_payload, nullptr, false);
    {
      std::lock_guard lock(mutex_);
      std::cerr << json_payload << std::endl;
      const std::optional<DictationPhase> phase = dictation_phase_named(state.value("phase", ""));
      if (phase == DictationPhase::Transcribing) transcribing_ = true;
      if (phase == DictationPhase::Done || phase == DictationPhase::Typed ||
          phase == DictationPhase::Error || (phase == DictationPhase::Idle && transcribing_)) {
        final_phase_ = phase;
      }
    }
    changed_.notify_all();
  }
  bool has_overlay() override { return false; }
  void hide_overlay() override {}
  void show_overlay() override {}
  void set_overlay_size(int, int) override {}
  std::optional<ScreenSize> overlay_outer_size() override { return std::nullopt; }
  void move_overlay(ScreenPoint) override {}
  std::optional<ScreenPoint> cursor_position() override { return std::nullopt; }
  std::vector<Monitor> monitors() override { return {}; }
  std::optional<Monitor> fallback_monitor() override { return std::nullopt; }
  void set_tray_tooltip(std::string_view) override {}

  // The take's last phase (done, typed, error, or idle after transcribing, or an error
  // before it), waiting up to `limit`; none when the take did not end in time.
  std::optional<DictationPhase> wait_for_end(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return final_phase_.has_value(); });
    return final_phase_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool transcribing_ = false;
  std::optional<DictationPhase> final_phase_;
};

// The text is delivered by printing it; that counts as a verified delivery, so the take's
// spool folder is removed as after a confirmed paste.
class StdoutInserter final : public TextInserter {
 public:
  Result<InsertOutcome> insert_text(std::string_view text) override {
    std::cout << text << std::endl;
    return InsertOutcome{false, true};
  }
};

class PlainAppContext final : public AppContextSource {
 public:
  AppClass capture_app_context() override { return AppClass::Plain; }
};

class NoForegroundWindow final : public ForegroundWindowQuery {
 public:
  std::optional<WindowHandle> foreground_window_of_other_process() override { return std::nullopt; }
};

}  // namespace wisp::cli
