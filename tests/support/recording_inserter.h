// Insertion, app context and foreground window stand-ins for tests: the inserter records the
// texts and answers as scripted.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "context/app_context.h"
#include "insert/target_window.h"
#include "insert/text_inserter.h"

namespace wisp::test {

class RecordingInserter final : public TextInserter {
 public:
  Result<InsertOutcome> insert_text(std::string_view text) override {
    std::function<Result<InsertOutcome>(std::string_view)> answer;
    {
      std::lock_guard lock(mutex_);
      texts_.emplace_back(text);
      answer = answer_;
    }
    if (answer) return answer(text);
    return InsertOutcome{false, true};  // a verified paste
  }
  // Replaces the answer (it may throw, to play a failing worker).
  void answer_with(std::function<Result<InsertOutcome>(std::string_view)> answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
  std::function<Result<InsertOutcome>(std::string_view)> answer_;
};

class FixedAppContext final : public AppContextSource {
 public:
  explicit FixedAppContext(AppClass app_class = AppClass::Plain) : app_class_(app_class) {}
  AppClass capture_app_context() override { return app_class_; }

 private:
  AppClass app_class_;
};

class FakeForeground final : public ForegroundWindowQuery {
 public:
  std::optional<WindowHandle> foreground_window_of_other_process() override {
    std::lock_guard lock(mutex_);
    if (fails_)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return window_;
  }
  // Every later query throws, as a failing system call would.
  void fail_queries() {
    std::lock_guard lock(mutex_);
    fails_ = true;
  }
  void set(std::optional<WindowHandle> window) {
    std::lock_guard lock(mutex_);
    window_ = window;
  }

 private:
  std::mutex mutex_;
  std::optional<WindowHandle> window_;
  bool fails_ = false;
};

}  // namespace wisp::test
