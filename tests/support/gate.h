// A gate that holds threads until the test opens it, for making another thread stop at a
// chosen point (an emission, an insertion). Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace wisp::test {

class Gate {
 public:
  // Blocks until the gate is open.
  void pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
    --waiting_;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // Waits in real time (up to `limit`) until a thread is held at the gate.
  bool wait_for_holder(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return waiting_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

}  // namespace wisp::test
