// A clock that moves only when the test says so. Sleepers and timed waits block until the
// test advances time past their deadline; `wait_for_waiters` lets the test first make sure
// that the thread it means to release has started waiting.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/clock.h"

namespace wisp::test {

class ManualClock final : public Clock {
 public:
  ManualClock() : now_(Instant{} + std::chrono::hours(1)) {}

  Instant now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }

  void sleep_until(Instant deadline) override {
    std::unique_lock lock(mutex_);
    ++waiters_;
    moved_.wait(lock, [&] { return now_ >= deadline; });
    --waiters_;
  }

  // Polls `ready` in short real slices: the waker notifies `cv`, which this clock cannot see.
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                  Instant deadline, const std::function<bool()>& ready) override {
    waiters_.fetch_add(1);
    bool result = false;
    for (;;) {
      if (ready()) {
        result = true;
        break;
      }
      if (now() >= deadline) break;
      cv.wait_for(lock, std::chrono::milliseconds(1));
    }
    waiters_.fetch_sub(1);
    return result;
  }

  void advance(std::chrono::nanoseconds by) {
    {
      std::lock_guard lock(mutex_);
      now_ += by;
    }
    moved_.notify_all();
  }

  // Threads currently sleeping or in a timed wait on this clock.
  int waiters() const { return waiters_.load(); }

  // Blocks (in real time, up to `limit`) until at least `count` threads wait on this clock;
  // false when they did not arrive.
  bool wait_for_waiters(int count,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (waiters_.load() < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable moved_;
  Instant now_;
  std::atomic<int> waiters_{0};
};

}  // namespace wisp::test
