// A reply that travels once from one thread to another: an arm or stop answer from the
// capture stream, a piece's result for the take finisher. The receiver waits with a deadline
// and, optionally, a stop token (the owner shutting down); once it has given up, a late send
// fails, so the sender knows its answer was not taken and can undo what it did (the capture
// stream stops a take nobody waits for).
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>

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

  // The value, or none when `deadline` passes or `stop` is requested first; then the
  // receiver has given up and a later send fails.
  std::optional<T> receive_until(Clock& clock, Instant deadline, std::stop_token stop = {}) {
    // The callback takes the mutex, so it must be destroyed after the lock is released.
    std::stop_callback wake(stop, [this] {
      std::lock_guard lock(mutex_);
      ready_.notify_all();
    });
    std::unique_lock lock(mutex_);
    clock.wait_until(lock, ready_, deadline,
                     [&] { return value_.has_value() || stop.stop_requested(); });
    abandoned_ = true;  // taken, or given up: nothing more is expected
    if (!value_) return std::nullopt;
    std::optional<T> value = std::move(value_);
    value_.reset();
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
