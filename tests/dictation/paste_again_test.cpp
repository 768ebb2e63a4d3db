// The paste-again hotkey: the last take's text, or the take left in the spool, into the
// focused application once more.
#include <gtest/gtest.h>

#include "dictation/controller_fixture.h"
#include "support/gate.h"

namespace wisp::test {
namespace {

using PasteAgainTest = ControllerFixture;

TEST_F(PasteAgainTest, WithoutAnyTextItFails) {
  folder.write("spool/1700000000000-1/text.txt", " \n ");  // blank text counts as none
  paste_again();
  const std::optional<json> error = wait_for_state("error");
  ASSERT_TRUE(error);
  EXPECT_EQ((*error)["message"], "There's no take to paste again yet.");
  EXPECT_TRUE(inserter.texts().empty());
}

TEST_F(PasteAgainTest, PastesTheLastTakeAndSettles) {
  app->last_take.set("the last take");
  folder.write("spool/1700000000000-1/text.txt", "an older take");
  foreground.set(WindowHandle{9});
  paste_again();
  const std::optional<json> done = wait_for_state("done");
  ASSERT_TRUE(done);
  EXPECT_EQ((*done)["message"], "Inserted");
  EXPECT_EQ((*done)["engine"], nullptr);
  EXPECT_EQ(inserter.texts(), std::vector<std::string>{"the last take"});
  EXPECT_EQ(target_window_slot().get(), WindowHandle{9});
  // A different pending take stays in the spool.
  EXPECT_TRUE(std::filesystem::exists(folder / "spool/1700000000000-1"));

  ASSERT_TRUE(eventually([&] { return clock.waiters() == 1; }));  // the settle timer
  advance(1600);
  ASSERT_TRUE(wait_for_state("idle"));
}

// The spool's pending take is removed only once a verified paste delivered it.
TEST_F(PasteAgainTest, PastesThePendingTakeOfTheSpool) {
  struct Case {
    InsertOutcome outcome;
    std::string phase;
    std::string message;
    bool spool_kept;
  };
  const Case cases[] = {
      {{.typed = false, .verified = true}, "done", "Inserted", false},
      {{.typed = false, .verified = false}, "typed", "Typed", true},
      {{.typed = true, .verified = true}, "typed", "Typed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase + " verified=" + std::to_string(c.outcome.verified));
    ControllerWorld world;
    const std::filesystem::path take =
        world.folder.write("spool/1700000000000-1/text.txt", "text from the spool").parent_path();
    world.inserter.answer_with([&](std::string_view) { return Result<InsertOutcome>(c.outcome); });
    world.paste_again();
    const std::optional<json> end = world.wait_for_state(c.phase);
    ASSERT_TRUE(end);
    EXPECT_EQ((*end)["message"], c.message);
    EXPECT_EQ(world.inserter.texts(), std::vector<std::string>{"text from the spool"});
    EXPECT_EQ(std::filesystem::exists(take), c.spool_kept);
  }
}

TEST_F(PasteAgainTest, InsertionFailureIsReported) {
  app->last_take.set("text");
  inserter.answer_with(
      [](std::string_view) -> Result<InsertOutcome> { return fail("the clipboard is busy"); });
  paste_again();
  const std::optional<json> error = wait_for_state("error");
  ASSERT_TRUE(error);
  EXPECT_EQ((*error)["message"], "Couldn't paste the last take (the clipboard is busy).");
}

TEST_F(PasteAgainTest, IgnoredWhileRecording) {
  app->last_take.set("text");
  ASSERT_TRUE(start_recording());
  paste_again();
  EXPECT_TRUE(inserter.texts().empty());
  EXPECT_EQ(phase(), TakePhase::Recording);
  EXPECT_EQ(count_states("error"), 0);
}

// While a paste-again inserts, it holds the controller: a second paste-again and a press do
// nothing, so two insertions never run at once, and its own states and settle timer never
// land on the take that follows it.
TEST_F(PasteAgainTest, HoldsTheControllerUntilItsInsertionEnds) {
  app->last_take.set("the last take");
  Gate inserting;
  inserter.answer_with([&](std::string_view) -> Result<InsertOutcome> {
    inserting.pass();
    return InsertOutcome{false, true};
  });
  paste_again();
  ASSERT_TRUE(inserting.wait_for_holder());
  paste_again();
  press();
  release();
  EXPECT_EQ(phase(), TakePhase::Busy);
  EXPECT_EQ(count_states("recording"), 0);

  inserting.open();
  ASSERT_TRUE(wait_for_state("done"));
  ASSERT_TRUE(wait_for_phase(TakePhase::Idle));
  EXPECT_EQ(inserter.texts(), std::vector<std::string>{"the last take"});

  ASSERT_TRUE(eventually([&] { return clock.waiters() == 1; }));  // the settle timer
  ASSERT_TRUE(start_recording());
  advance(1600);  // the paste-again's timer ends during the new take
  ASSERT_TRUE(wait_for_tick(1600));
  EXPECT_EQ(count_states("idle"), 0);
  EXPECT_EQ(shell.phases().back(), "recording");
}

// A failure on the worker's thread ends the paste-again in the error state; the program and
// the controller go on.
TEST_F(PasteAgainTest, AFailureOnItsThreadEndsItWithTheErrorState) {
  app->last_take.set("text");
  foreground.fail_queries();
  paste_again();
  const std::optional<json> error = wait_for_state("error");
  ASSERT_TRUE(error);
  EXPECT_EQ((*error)["message"], "The take stopped unexpectedly.");
  ASSERT_TRUE(wait_for_phase(TakePhase::Idle));
  EXPECT_TRUE(inserter.texts().empty());
}

}  // namespace
}  // namespace wisp::test
