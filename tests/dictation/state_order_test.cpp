// The visible state keeps the order of the takes: a late state of an ended take never lands on
// a newer one, and no emission holds a lock that another thread needs.
#include <atomic>
#include <exception>
#include <future>
#include <memory>
#include <thread>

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
  // The overlay is shown just after the event goes out, on the emitting thread.
  EXPECT_TRUE(eventually([&] { return shell.overlay_calls().back() == "show"; }))
      << shell.overlay_calls().back();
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

// An older take's failure is on its way to the tray (the shell is slow) when the next take
// begins: the tooltip ends on the new take's text, and last_error stays clear.
TEST_F(StateOrderTest, AnOlderTakesFailureNeverLandsOnTheNextTakesTooltip) {
  const std::string message = "Couldn't open the microphone.";
  // Shared with the hook, which the take's threads may still call after this body ends.
  auto failure_tooltip = std::make_shared<Gate>();
  shell.before_tooltip = [failure_tooltip, message](const std::string& text) {
    if (text == "Wisp — " + message) failure_tooltip->pass();
  };
  ASSERT_TRUE(start_recording());
  const std::uint64_t older = generation();
  ASSERT_TRUE(reset_take(*app, older));
  std::thread failing([&] { fail_take(*app, older, message); });
  ASSERT_TRUE(failure_tooltip->wait_for_holder());
  press();
  failure_tooltip->open();
  failing.join();

  ASSERT_TRUE(wait_for_phase(TakePhase::Recording));
  EXPECT_EQ(shell.tooltips().back(), "Wisp — hold Ctrl + Win");
  EXPECT_EQ(shell.phases(), (std::vector<std::string>{"recording", "error", "recording"}));
  EXPECT_EQ(app->take.with([](const TakeControl& take) { return take.last_error; }), std::nullopt);
}

// A failure the shell reports with no text at all: that state is lost, and logged, but the
// states after it are still shown.
TEST_F(StateOrderTest, AStateTheShellFailsOnWithoutAReasonDoesNotStopTheNextOnes) {
  struct Unnamed : std::exception {
    const char* what() const noexcept override { return nullptr; }
  };
  // Shared with the hook, which the take's threads may still call after this body ends.
  auto thrown = std::make_shared<std::atomic<bool>>(false);
  shell.before_emit = [thrown](const json&) {
    if (!thrown->exchange(true)) throw Unnamed();
  };
  ASSERT_TRUE(start_recording());
  EXPECT_TRUE(thrown->load());
  advance(80);
  EXPECT_TRUE(wait_for_tick(80));
  EXPECT_NE(log_text().find(" error dictation state not shown"), std::string::npos);
}

}  // namespace
}  // namespace wisp::test
