// The visible state keeps the order of the takes: a late state of an ended take never lands on
// a newer one, and no emission holds a lock that another thread needs.
#include <future>

#include <gtest/gtest.h>

#include "dictation/controller_fixture.h"
#include "support/gate.h"

namespace wisp::test {
namespace {

using StateOrderTest = ControllerFixture;

// The quiet ending's "idle" is still on its way when the next take begins: the new take's
// "recording" comes after it, and the overlay stays up.
TEST_F(StateOrderTest, AnEndedTakesIdleNeverHidesTheNextTake) {
  Gate idle_emission;
  shell.before_emit = [&](const json& state) {
    if (state["phase"] == "idle") idle_emission.pass();
  };
  ASSERT_TRUE(start_recording());
  advance(600);
  release();
  ASSERT_TRUE(idle_emission.wait_for_holder());  // the finisher, emitting its "idle"
  ASSERT_TRUE(wait_for_phase(TakePhase::Idle));
  press();
  idle_emission.open();

  ASSERT_TRUE(eventually([&] {
    const std::vector<std::string> phases = shell.phases();
    return phases.size() >= 2 && phases.back() == "recording" &&
           phases[phases.size() - 2] == "idle";
  }));
  EXPECT_EQ(shell.overlay_calls().back(), "show");
}

// The level ticker's event is held up in the shell (waiting for its GUI thread) while the
// settings window's test button ends the take: ending it must not wait for the tick, and the
// windows still see the states in their order.
TEST_F(StateOrderTest, AHeldUpTickNeitherBlocksTheEndNorFollowsIt) {
  Gate tick_emission;
  shell.before_emit = [&](const json& state) {
    if (state["phase"] == "recording" && state["elapsedMs"] == 80) tick_emission.pass();
  };
  toggle_test_recording(*app);
  ASSERT_TRUE(wait_for_phase(TakePhase::Recording));
  advance(80);
  ASSERT_TRUE(tick_emission.wait_for_holder());

  std::future<void> stopping = std::async(std::launch::async, [&] { toggle_test_recording(*app); });
  const bool returned = stopping.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  tick_emission.open();
  EXPECT_TRUE(returned) << "ending the take waited for the level ticker's emission";
  stopping.get();

  ASSERT_TRUE(wait_for_phase(TakePhase::Idle));
  ASSERT_TRUE(wait_for_state("idle"));
  const std::vector<std::string> phases = shell.phases();
  EXPECT_EQ(phases, (std::vector<std::string>{"recording", "transcribing", "idle"}));
}

}  // namespace
}  // namespace wisp::test
