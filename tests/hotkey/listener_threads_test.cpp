// What the keyboard listener shares with other threads: the hotkey controls and their change
// callback, and the status slot with its sink. Another thread is held at a chosen point with a
// gate, so each race is played out in the order that used to go wrong.
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hotkey/listener_controls.h"
#include "hotkey/listener_status.h"
#include "support/eventually.h"
#include "support/gate.h"

namespace wisp {

void PrintTo(const ListenerStatus& status, std::ostream* out) {
  *out << listener_status_json(status).dump();
}

namespace {

using namespace std::chrono_literals;

// Long enough for a thread that is not held to get through; the tests pass whatever it is.
constexpr auto kOvertakeChance = 200ms;

// A listener clears the callback on its way out and is freed right after, so a call that had
// already started must be over by the time the clearing returns.
TEST(ListenerControls, ClearingTheChangeCallbackWaitsForACallInFlight) {
  ListenerControls controls(default_hotkey(), default_paste_hotkey());
  test::Gate held;
  std::atomic<bool> cleared{false};
  std::atomic<bool> ran_after_clearing{false};
  controls.set_change_callback([&] {
    held.pass();
    if (cleared.load()) ran_after_clearing.store(true);
  });

  std::thread changer([&] { controls.set_hotkeys(default_paste_hotkey(), default_hotkey()); });
  ASSERT_TRUE(held.wait_for_holder());
  std::thread clearer([&] {
    controls.set_change_callback(nullptr);
    cleared.store(true);
  });
  EXPECT_FALSE(test::eventually([&] { return cleared.load(); }, kOvertakeChance));
  held.open();
  changer.join();
  clearer.join();
  EXPECT_TRUE(cleared.load());
  EXPECT_FALSE(ran_after_clearing.load());
}

class StatusSlot : public testing::Test {
 protected:
  std::vector<ListenerStatus> delivered() {
    std::lock_guard lock(mutex);
    return seen;
  }
  void record(const ListenerStatus& status) {
    std::lock_guard lock(mutex);
    seen.push_back(status);
  }

  ListenerStatusSlot slot;
  std::mutex mutex;
  std::vector<ListenerStatus> seen;
  const ListenerStatus running{.running = true, .error = std::nullopt};
  const ListenerStatus lost{.running = false, .error = "the X server connection was lost"};
};

// The first delivery is slow (its window is busy); the second status, set meanwhile on another
// thread, must not reach the sink first and then be overwritten by the older one.
TEST_F(StatusSlot, TheLastStatusSetIsTheLastOneDelivered) {
  test::Gate slow;
  slot.set_sink([&](const ListenerStatus& status) {
    if (status == running) slow.pass();
    record(status);
  });
  std::thread first([&] { slot.set(running); });
  ASSERT_TRUE(slow.wait_for_holder());
  std::thread second([&] { slot.set(lost); });
  EXPECT_FALSE(test::eventually([&] { return !delivered().empty(); }, kOvertakeChance));
  slow.open();
  first.join();
  second.join();
  EXPECT_THAT(delivered(), testing::ElementsAre(running, lost));
  EXPECT_EQ(slot.get(), lost);
}

TEST_F(StatusSlot, ReplacingTheSinkWaitsForADeliveryInFlight) {
  test::Gate held;
  std::atomic<bool> replaced{false};
  std::atomic<bool> ran_after_replacing{false};
  slot.set_sink([&](const ListenerStatus&) {
    held.pass();
    if (replaced.load()) ran_after_replacing.store(true);
  });
  std::thread setter([&] { slot.set(running); });
  ASSERT_TRUE(held.wait_for_holder());
  std::thread replacer([&] {
    slot.set_sink(nullptr);
    replaced.store(true);
  });
  EXPECT_FALSE(test::eventually([&] { return replaced.load(); }, kOvertakeChance));
  held.open();
  setter.join();
  replacer.join();
  EXPECT_FALSE(ran_after_replacing.load());
}

// The status is set on the listener threads (under the Windows hook's message loop), where an
// exception would end the program: a failing sink is contained, and later changes still come.
TEST_F(StatusSlot, ASinkThatThrowsDoesNotStopTheStatus) {
  const std::function<void()> failures[] = {
      [] { throw std::runtime_error("the window is gone"); },
      [] { throw std::bad_alloc(); },
      [] { throw 42; },
  };
  for (const auto& fail : failures) {
    ListenerStatusSlot slot;
    std::vector<ListenerStatus> reached;
    slot.set_sink([&](const ListenerStatus& status) {
      reached.push_back(status);
      if (status == lost) fail();
    });
    EXPECT_NO_THROW(slot.set(lost));
    EXPECT_EQ(slot.get(), lost);
    slot.set(running);
    EXPECT_THAT(reached, testing::ElementsAre(lost, running));
  }
}

}  // namespace
}  // namespace wisp
