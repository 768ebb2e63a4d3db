#include "insert/clipboard_owner_thread.h"

#include <atomic>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "support/manual_clock.h"

namespace wisp {
namespace {

using namespace std::chrono_literals;
using test::ManualClock;

// Once the keys were sent (or `time_runs` is set), serving moves the manual clock on by the
// slice, so the owner's limits pass without waiting; before that time stands still, so the test
// decides when things happen. The focused program reads the text once the keys were sent, if
// `reads` says so.
struct ScriptedPublisher final : ClipboardPublisher {
  ManualClock& clock;
  Status publish_result;
  bool reads;
  std::atomic<bool>& keys_out;
  std::atomic<bool>& destroyed;
  ScriptedPublisher(ManualClock& c, Status result, bool r, std::atomic<bool>& k,
                    std::atomic<bool>& d)
      : clock(c), publish_result(std::move(result)), reads(r), keys_out(k), destroyed(d) {}
  ~ScriptedPublisher() override { destroyed = true; }
  Status publish() override { return publish_result; }
  bool serve(std::chrono::milliseconds limit) override {
    if (keys_out || time_runs) {
      clock.advance(limit);
    } else {
      std::this_thread::sleep_for(1ms);
    }
    // A clipboard manager's read as soon as the text was published.
    if (manager_reads && !told) return true;
    return reads && keys_out;
  }
  void keys_sent() override { told = true; }
  std::atomic<bool> told{false};
  inline static std::atomic<bool> time_runs{false};
  inline static std::atomic<bool> manager_reads{false};
};

struct OwnerThreadTest : testing::Test {
  ManualClock clock;
  std::atomic<bool> keys_sent{false};
  std::atomic<bool> destroyed{false};

  std::unique_ptr<ClipboardOwner> start(Status publish_result, bool reads) {
    auto owner = start_clipboard_owner_thread(
        [&, publish_result, reads]() -> std::unique_ptr<ClipboardPublisher> {
          return std::make_unique<ScriptedPublisher>(clock, publish_result, reads, keys_sent,
                                                     destroyed);
        },
        clock);
    EXPECT_TRUE(owner.ok());
    return std::move(owner).value();
  }
};

TEST_F(OwnerThreadTest, ReadAfterTheKeysIsRendered) {
  auto owner = start(Status(), true);
  const auto started = owner->wait_for_start(1h);
  ASSERT_TRUE(started && started->ok());
  owner->keys_sent();
  keys_sent = true;
  const auto answer = owner->wait_for_answer(1h);
  ASSERT_TRUE(answer && answer->ok());
  EXPECT_TRUE(answer->value());
  EXPECT_TRUE(destroyed) << "the window goes before the answer";
}

TEST_F(OwnerThreadTest, UnreadTextIsNotRenderedHalfASecondAfterTheKeys) {
  auto owner = start(Status(), false);
  ASSERT_TRUE(owner->wait_for_start(1h));
  const Instant told = clock.now();
  owner->keys_sent();
  keys_sent = true;
  const auto answer = owner->wait_for_answer(1h);
  ASSERT_TRUE(answer && answer->ok());
  EXPECT_FALSE(answer->value());
  EXPECT_GE(clock.now() - told, kOwnerAfterKeys);
  EXPECT_LT(clock.now() - told, kOwnerAfterKeys + 2 * kOwnerServeSlice);
}

// A read before the keys (a clipboard manager's) neither ends the serving nor counts as the
// paste: the owner keeps the text until the keys, then answers for reads after them only.
TEST_F(OwnerThreadTest, ReadBeforeTheKeysIsNotThePaste) {
  ScriptedPublisher::manager_reads = true;
  auto owner = start(Status(), false);
  ASSERT_TRUE(owner->wait_for_start(1h));
  std::this_thread::sleep_for(50ms);  // several serving slices with the early read
  EXPECT_FALSE(owner->wait_for_answer(0ms)) << "still serving";
  owner->keys_sent();
  keys_sent = true;
  const auto answer = owner->wait_for_answer(1h);
  ASSERT_TRUE(answer && answer->ok());
  EXPECT_FALSE(answer->value());
  ScriptedPublisher::manager_reads = false;
}

TEST_F(OwnerThreadTest, StopWaitsForTheThreadAndGivesTheStartReport) {
  auto owner = start(fail("couldn't clear the clipboard"), false);
  const auto report = owner->stop();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->error(), "couldn't clear the clipboard");
  EXPECT_TRUE(destroyed);
}

TEST_F(OwnerThreadTest, UntoldOwnerGivesUpAfterTwoSeconds) {
  auto owner = start(Status(), true);
  ASSERT_TRUE(owner->wait_for_start(1h));
  const Instant started = clock.now();
  ScriptedPublisher::time_runs = true;
  const auto answer = owner->wait_for_answer(1h);
  ASSERT_TRUE(answer && answer->ok());
  EXPECT_FALSE(answer->value());
  EXPECT_GT(clock.now() - started, kOwnerUntold);
  ScriptedPublisher::time_runs = false;
}

TEST_F(OwnerThreadTest, PublishFailureIsTheStartReport) {
  auto owner = start(fail("couldn't open the clipboard"), true);
  const auto started = owner->wait_for_start(1h);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->error(), "couldn't open the clipboard");
}

// An exception on the owner thread is its failure, not the end of the program.
TEST_F(OwnerThreadTest, ThrowingPublisherIsAFailedStart) {
  auto owner = start_clipboard_owner_thread(
      []() -> std::unique_ptr<ClipboardPublisher> { throw std::runtime_error("out of windows"); },
      clock);
  ASSERT_TRUE(owner.ok());
  const auto started = (*owner)->wait_for_start(1h);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->error(), "out of windows");
}

TEST_F(OwnerThreadTest, DroppingTheOwnerEndsItsThread) {
  auto owner = start(Status(), false);
  ASSERT_TRUE(owner->wait_for_start(1h));
  owner.reset();  // joins
  EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace wisp
