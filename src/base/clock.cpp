/*
 * Computes millisecond spans on the steady clock and provides the process's one production Clock,
 * whose sleeps and waits go straight to the standard library, so timed rules run on real time.
 */
#include "base/clock.h"

#include <thread>

namespace wisp {

std::uint64_t ms_between(Instant from, Instant to) {
  // A zero or negative span gives 0, so an earlier `to` never wraps to a huge unsigned count.
  if (to <= from) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

std::uint64_t ms_since(Instant start) { return ms_between(start, std::chrono::steady_clock::now()); }

namespace {

class SteadyClock final : public Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }

  void sleep_until(Instant deadline) override { std::this_thread::sleep_until(deadline); }

  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                  Instant deadline, const std::function<bool()>& ready) override {
    return cv.wait_until(lock, deadline, ready);
  }
};

}  // namespace

Clock& steady_clock() {
  // Built on the first call, thread-safely, and then shared by every caller.
  static SteadyClock clock;
  return clock;
}

}  // namespace wisp
