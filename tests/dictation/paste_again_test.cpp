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

// With the default hotkeys the paste chord (Ctrl+Win+V) holds the dictation chord (Ctrl+Win)
// on its way down, so a paste-again arrives just after the press and short release of a take.
// That take is dropped unheard, its capture stopped, and the paste-again runs; nothing of the
// dropped take (its tap timer, a late arm) turns up afterwards.
TEST_F(PasteAgainTest, ATakeThatWasOnlyThePasteChordsPrefixGivesWayToPasteAgain) {
  struct Case {
    std::string name;
    bool live_before_the_paste;  // else the stream answers the arm after the paste-again
  };
  for (const Case& c : {Case{"recording", true}, Case{"arming", false}}) {
    SCOPED_TRACE(c.name);
    ControllerWorld world;
    world.app->last_take.set("the last take");
    if (!c.live_before_the_paste) world.stream.queue_arm(ArmAnswer::hold());
    world.press();
    ASSERT_TRUE(world.stream.wait_for_arms(1));
    if (c.live_before_the_paste) {
      ASSERT_TRUE(world.wait_for_phase(TakePhase::Recording));
    }
    world.advance(40);
    world.release();
    world.paste_again();

    ASSERT_TRUE(world.wait_for_state("done"));
    EXPECT_EQ(world.inserter.texts(), std::vector<std::string>{"the last take"});
    if (!c.live_before_the_paste) {
      ASSERT_TRUE(world.stream.answer_held_arm());
    }
    EXPECT_TRUE(world.eventually(
        [&] { return world.stream.stopped_take_ids() == std::vector<std::uint64_t>{1}; }));

    // Time runs past the dropped take's tap window and the paste-again's settle time (the
    // settle timer may start only after "done" shows): only the paste-again's ending shows.
    ASSERT_TRUE(world.eventually([&] {
      world.advance(1600);
      return world.count_states("idle") == 2;
    }));
    EXPECT_EQ(world.shell.phases(), (std::vector<std::string>{"recording", "idle", "done", "idle"}));
    EXPECT_EQ(world.phase(), TakePhase::Idle);
    EXPECT_EQ(world.count_states("transcribing"), 0);
    EXPECT_EQ(world.count_states("error"), 0);

    // The next press is a fresh take, not the second tap of a double tap.
    world.press();
    ASSERT_TRUE(world.wait_for_phase(TakePhase::Recording));
    world.advance(300);
    world.release();
    ASSERT_TRUE(world.wait_for_state("transcribing"));
    for (const json& state : world.shell.states()) {
      EXPECT_NE(state["message"], std::string(kHandsFreeMessage));
    }
  }
}

// Paste-again never cuts into a recording that is more than the paste chord's prefix.
TEST_F(PasteAgainTest, IgnoredByARealRecording) {
  struct Case {
    std::string name;
    std::function<void(ControllerWorld&)> reach;
    TakePhase phase;
  };
  const Case cases[] = {
      {"held past a tap",
       [](ControllerWorld& w) {
         ASSERT_TRUE(w.start_recording());
         w.advance(300);
       },
       TakePhase::Recording},
      {"hands-free",
       [](ControllerWorld& w) {
         ASSERT_TRUE(w.start_recording());
         w.advance(50);
         w.release();
         w.advance(50);
         w.press();
         w.release();
       },
       TakePhase::Recording},
      {"arming, still held",
       [](ControllerWorld& w) {
         w.stream.queue_arm(ArmAnswer::hold());
         w.press();
         ASSERT_TRUE(w.stream.wait_for_arms(1));
         w.advance(100);
       },
       TakePhase::Arming},
      {"arming, released after a hold",
       [](ControllerWorld& w) {
         w.stream.queue_arm(ArmAnswer::hold());
         w.press();
         ASSERT_TRUE(w.stream.wait_for_arms(1));
         w.advance(300);
         w.release();
       },
       TakePhase::Arming},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerWorld world;
    world.app->last_take.set("text");
    c.reach(world);
    ASSERT_EQ(world.phase(), c.phase);
    const std::uint64_t generation = world.generation();
    world.paste_again();
    EXPECT_EQ(world.phase(), c.phase);
    EXPECT_EQ(world.generation(), generation);
    EXPECT_TRUE(world.inserter.texts().empty());
    EXPECT_EQ(world.stream.stopped_take_ids(), std::vector<std::uint64_t>{});
  }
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
