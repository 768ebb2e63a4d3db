// The short-lived threads' set: a failing thread is reported, never fatal, and shutdown wakes
// every wait that takes its stop token.
#include "base/thread_set.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/one_shot.h"
#include "support/manual_clock.h"

namespace wisp::test {
namespace {

TEST(ThreadSetTest, AnExceptionLeavingAThreadIsReportedAndTheProgramGoesOn) {
  ManualClock clock;
  std::mutex mutex;
  std::vector<std::string> reports;
  ThreadSet threads(clock, [&](std::string_view name, std::string_view what) {
    std::lock_guard lock(mutex);
    reports.push_back(std::string(name) + ": " + std::string(what));
  });
  ASSERT_TRUE(threads.spawn("wisp-test", [] { throw std::runtime_error("out of handles"); }));
  threads.join_all();
  EXPECT_EQ(reports, std::vector<std::string>{"wisp-test: out of handles"});
}

// Waits on the stop token end at shutdown although the clock never moves; afterwards no
// thread starts.
TEST(ThreadSetTest, ShutdownEndsWaitsOnItsStopToken) {
  ManualClock clock;
  ThreadSet threads(clock);
  OneShot<int> reply;
  std::atomic<bool> answered{true};
  ASSERT_TRUE(threads.spawn("wisp-wait", [&] {
    answered = reply.receive_until(clock, clock.now() + std::chrono::hours(1), threads.stop_token())
                   .has_value();
  }));
  ASSERT_TRUE(threads.spawn("wisp-sleep", [&] {
    EXPECT_FALSE(threads.sleep_until(clock.now() + std::chrono::hours(1)));
  }));
  ASSERT_TRUE(clock.wait_for_waiters(2));
  threads.stop_and_join();
  EXPECT_FALSE(answered);
  EXPECT_FALSE(reply.send(1));  // the receiver gave up
  EXPECT_FALSE(threads.spawn("wisp-late", [] {}));
}

}  // namespace
}  // namespace wisp::test
