// Quitting with a take in flight: every wait of the take ends at once (the clock never moves
// here), and nothing is inserted once shutdown began.
#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "dictation/controller_fixture.h"
#include "insert/serial_insertion.h"
#include "support/gate.h"

namespace wisp::test {
namespace {

using std::chrono::seconds;

// Shuts the program's core down as the program does: the stop request, then the controller
// thread's end (here the test's own thread that handles a release), then the rest. False when
// it did not return (then the waits are let run out, so that the test ends either way).
bool shuts_down(ControllerWorld& world, std::thread& controller) {
  std::future<void> done = std::async(std::launch::async, [&] {
    world.app->begin_shutdown();
    if (controller.joinable()) controller.join();
    world.app.reset();
  });
  if (done.wait_for(seconds(10)) == std::future_status::ready) return true;
  world.clock.advance(std::chrono::hours(1));
  done.wait();
  return false;
}

TEST(ShutdownTest, EveryWaitOfATakeInFlightEndsAtOnce) {
  enum class Waiting { ForArm, ForStop, ForPiece };
  for (const Waiting waiting : {Waiting::ForArm, Waiting::ForStop, Waiting::ForPiece}) {
    SCOPED_TRACE(static_cast<int>(waiting));
    ControllerWorld world;
    std::thread releasing;
    if (waiting == Waiting::ForArm) {
      world.stream.queue_arm(ArmAnswer::hold());
      world.press();
      ASSERT_TRUE(world.stream.wait_for_arms(1));
    } else {
      if (waiting == Waiting::ForStop) world.stream.queue_stop(StopAnswer::never());
      if (waiting == Waiting::ForPiece) {
        // Both permits are taken: the piece's worker waits, and the finisher waits for it.
        ASSERT_TRUE(world.app->chunk_permits.acquire());
        ASSERT_TRUE(world.app->chunk_permits.acquire());
      }
      ASSERT_TRUE(world.start_recording());
      world.stream.push_piece(CapturedAudio{.samples = std::vector<float>(16000, 0.1f),
                                            .duration_ms = 1000,
                                            .sample_rate = 16000,
                                            .background_level = 0.0f,
                                            .channels = 1});
      world.advance(300);
      releasing = std::thread([&] { world.release(); });
      if (waiting == Waiting::ForStop) {
        ASSERT_TRUE(world.stream.wait_for_stops(1));
      } else {
        ASSERT_TRUE(world.wait_for_state("transcribing"));
      }
    }
    EXPECT_TRUE(shuts_down(world, releasing));
    EXPECT_TRUE(world.inserter.texts().empty());
    EXPECT_EQ(world.count_states("error"), 0);  // quitting is not a failure of the take
  }
}

// One insertion at a time, and none once shutdown began.
TEST(ShutdownTest, InsertionsRunOneAtATimeAndNotAfterShutdownBegan) {
  RecordingInserter inserter;
  Gate first_inserting;
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  inserter.answer_with([&](std::string_view text) -> Result<InsertOutcome> {
    most_inside = std::max(most_inside.load(), ++inside);
    if (text == "first") first_inserting.pass();
    --inside;
    return InsertOutcome{false, true};
  });
  std::stop_source running;
  std::thread first([&] { (void)insert_serially(inserter, "first", running.get_token()); });
  ASSERT_TRUE(first_inserting.wait_for_holder());
  std::thread second([&] { (void)insert_serially(inserter, "second", running.get_token()); });
  std::stop_source quitting;
  std::thread third([&] {
    quitting.request_stop();
    const Result<InsertOutcome> refused = insert_serially(inserter, "third", quitting.get_token());
    EXPECT_FALSE(refused.ok());
  });
  first_inserting.open();
  third.join();
  first.join();
  second.join();
  EXPECT_EQ(most_inside.load(), 1);
  EXPECT_EQ(inserter.texts(), (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace wisp::test
