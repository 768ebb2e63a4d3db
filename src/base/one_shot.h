// A reply that travels once from one thread to another: an arm or stop answer from the
// capture stream, a piece's result for the take finisher. The receiver waits with a deadline;
// once it has given up, a late send fails, so the sender knows its answer was not taken and
// can undo what it did (the capture stream stops a take nobody waits for).
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "base/clock.h"

namespace wisp {

template <class T>
class OneShot {
 public:
  // False when the receiver has already given up (or a value was already sent).
  bool send(T value) {
    {
      std::lock_guard lock(mutex_);
      if (abandoned_ || value_) return false;
      value_ = std::move(value);
    }
    ready_.notify_all();
    return true;
  }

  // The value, or none when `deadline` passes first; then the receiver has given up and a
  // later send fails.
  std::optional<T> receive_until(Clock& clock, Instant deadline) {
    std::unique_lock lock(mutex_);
    clock.wait_until(lock, ready_, deadline, [&] { return value_.has_value(); });
    if (!value_) {
      abandoned_ = true;
      return std::nullopt;
    }
    std::optional<T> value = std::move(value_);
    value_.reset();
    abandoned_ = true;  // taken: nothing more is expected
    return value;
  }

  // The receiver gives up without waiting (for example because the sender vanished).
  void abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<T> value_;
  bool abandoned_ = false;
};

}  // namespace wisp
