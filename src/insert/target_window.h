// The window a take's text is meant for: remembered when the take begins (the hotkey press
// happens while the user's application is in front) and read by the insertion, which checks
// that it still exists before using it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

namespace wisp {

// A top-level window of the platform (an HWND on Windows, an X window id on X11).
using WindowHandle = std::uint64_t;

class ForegroundWindowQuery {
 public:
  virtual ~ForegroundWindowQuery() = default;
  // The foreground window when it belongs to another process than ours; none when there is
  // none, it is ours, or it cannot be read.
  virtual std::optional<WindowHandle> foreground_window_of_other_process() = 0;
};

// The process-wide slot, under its own mutex.
class TargetWindowSlot {
 public:
  void set(WindowHandle window) {
    std::lock_guard lock(mutex_);
    window_ = window;
  }
  std::optional<WindowHandle> get() const {
    std::lock_guard lock(mutex_);
    return window_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    window_.reset();
  }

 private:
  mutable std::mutex mutex_;
  std::optional<WindowHandle> window_;
};

inline TargetWindowSlot& target_window_slot() {
  static TargetWindowSlot slot;
  return slot;
}

}  // namespace wisp
