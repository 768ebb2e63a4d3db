// Monotonic time for everything whose rules depend on timing (the controller's tap window,
// arming and stop limits, settle-to-idle, the pipeline's piece deadlines, the capture
// stream's device loop). Production uses the steady clock; tests pass a manual clock so that
// those rules run instantly and in a fixed order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace wisp {

using Instant = std::chrono::steady_clock::time_point;

// Whole milliseconds from `from` to `to`; 0 when `to` is earlier.
std::uint64_t ms_between(Instant from, Instant to);
// Whole milliseconds from `start` to now on the steady clock, for timings that are measured
// rather than ruled (how long an encode or a service call took).
std::uint64_t ms_since(Instant start);

class Clock {
 public:
  virtual ~Clock() = default;

  virtual Instant now() const = 0;

  // Blocks the calling thread until `deadline` has passed on this clock.
  virtual void sleep_until(Instant deadline) = 0;

  // Waits on `cv` (with `lock` held on entry and on return) until `ready()` holds or
  // `deadline` passes on this clock; returns `ready()`. Whoever makes `ready()` true
  // notifies `cv`.
  virtual bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          Instant deadline, const std::function<bool()>& ready) = 0;
};

// The process's steady clock.
Clock& steady_clock();

}  // namespace wisp
