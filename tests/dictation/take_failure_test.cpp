// Takes that end in the error state: the microphone does not arm or does not stop, and the
// error state's own timer.
#include <thread>

#include <gtest/gtest.h>

#include "dictation/app_commands.h"
#include "dictation/controller_fixture.h"

namespace wisp::test {
namespace {

// What every failure shows: the message as the error state, in the enlarged overlay, the
// tray tooltip, last_error and the log; and the take back in Idle.
void expect_failed_with(ControllerWorld& world, const std::string& message) {
  const std::optional<json> error = world.wait_for_state("error");
  ASSERT_TRUE(error);
  EXPECT_EQ((*error)["message"], message);
  EXPECT_EQ((*error)["elapsedMs"], 0);
  EXPECT_EQ(world.phase(), TakePhase::Idle);
  EXPECT_EQ(app_info_json(*world.app, true, std::nullopt)["lastError"], message);
  EXPECT_EQ(world.shell.tooltips().back(), "Wisp — " + message);
  // The overlay is sized just after the event goes out, on the failing thread.
  EXPECT_TRUE(world.eventually([&] {
    const std::vector<std::string> calls = world.shell.overlay_calls();
    return std::find(calls.begin(), calls.end(), "size 340x148") != calls.end();
  }));
  EXPECT_NE(world.log_text().find(" error " + message), std::string::npos);
}

TEST(TakeFailureTest, ArmingFailures) {
  enum class Stream { Error, Silent, Gone };
  struct Case {
    Stream stream;
    std::string message;
  };
  const Case cases[] = {
      {Stream::Error, "Couldn't open the microphone."},
      {Stream::Error, "No microphone is available. Plug one in and try again."},
      {Stream::Silent, "The microphone didn't respond in time. Try the key again."},
      {Stream::Gone, "Microphone watcher stopped."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ControllerWorld world;
    if (c.stream == Stream::Error) world.stream.queue_arm(ArmAnswer::error_text(c.message));
    if (c.stream == Stream::Silent) world.stream.queue_arm(ArmAnswer::hold());
    if (c.stream == Stream::Gone) world.stream.close();

    world.press();
    if (c.stream == Stream::Silent) {
      ASSERT_TRUE(world.stream.wait_for_arms(1));
      world.advance(7999);
      EXPECT_EQ(world.phase(), TakePhase::Arming);
      world.advance(1);
    }
    ASSERT_TRUE(world.wait_for_state("error"));
    // The arming thread is through with the failure once the error's timer sleeps.
    ASSERT_TRUE(world.eventually([&] { return world.clock.waiters() == 1; }));
    expect_failed_with(world, c.message);
    // A handle that comes after the controller gave up is refused, so the stream stops it.
    if (c.stream == Stream::Silent) {
      EXPECT_FALSE(world.stream.answer_held_arm());
    }

    world.advance(8000);
    const std::optional<json> idle = world.wait_for_state("idle");
    ASSERT_TRUE(idle);
    EXPECT_EQ((*idle)["message"], nullptr);
  }
}

TEST(TakeFailureTest, StoppingFailures) {
  enum class Stream { Error, Silent, Gone };
  struct Case {
    Stream stream;
    std::string message;
  };
  const Case cases[] = {
      {Stream::Error, "The microphone stopped."},
      {Stream::Error, "No microphone is available. Plug one in and try again."},
      {Stream::Silent, "Stopping the microphone timed out."},
      {Stream::Gone, "Microphone watcher stopped."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ControllerWorld world;
    if (c.stream == Stream::Error) world.stream.queue_stop(StopAnswer::error_text(c.message));
    if (c.stream == Stream::Silent) world.stream.queue_stop(StopAnswer::never());
    ASSERT_TRUE(world.start_recording());
    if (c.stream == Stream::Gone) world.stream.close();
    world.advance(300);

    // The release waits for the stream on the manual clock, so it runs beside the test.
    std::thread releasing([&] { world.release(); });
    if (c.stream == Stream::Silent) {
      ASSERT_TRUE(world.stream.wait_for_stops(1));
      world.advance(499);
      EXPECT_EQ(world.count_states("error"), 0);
      world.advance(1);
    }
    releasing.join();
    expect_failed_with(world, c.message);
    // The pieces cut so far still went to the finisher, which ended the take with the error.
    EXPECT_EQ(world.shell.phases(),
              (std::vector<std::string>{"recording", "transcribing", "error"}));
  }
}

// The error state's timer belongs to its take: a take begun meanwhile is not hidden.
TEST(TakeFailureTest, ErrorTurnsIdleOnlyWhileNoNewTakeBegan) {
  ControllerWorld world;
  world.stream.queue_arm(ArmAnswer::error_text("Couldn't open the microphone."));
  world.press();
  ASSERT_TRUE(world.wait_for_state("error"));
  ASSERT_TRUE(world.eventually([&] { return world.clock.waiters() == 1; }));  // the timer

  world.advance(1000);
  world.stream.queue_arm(ArmAnswer::hold());
  world.press();  // a new take, still arming when the old timer ends
  ASSERT_TRUE(world.stream.wait_for_arms(2));
  EXPECT_EQ(app_info_json(*world.app, true, std::nullopt)["lastError"], nullptr);
  EXPECT_EQ(world.shell.tooltips().back(), "Wisp — hold Ctrl + Win");
  ASSERT_TRUE(world.eventually([&] { return world.clock.waiters() == 2; }));

  world.advance(7000);
  // The old timer has looked and gone; only the new take's arming wait is left.
  ASSERT_TRUE(world.eventually([&] { return world.clock.waiters() == 1; }));
  EXPECT_EQ(world.count_states("idle"), 0);
  EXPECT_EQ(world.phase(), TakePhase::Arming);
}

}  // namespace
}  // namespace wisp::test
