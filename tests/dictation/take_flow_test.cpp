// How presses and releases become takes: held, tapped, double-tapped, released while the
// microphone is still opening, and the presses that must be ignored.
#include <gtest/gtest.h>

#include "dictation/controller_fixture.h"
#include "support/speech_like_audio.h"

namespace wisp::test {
namespace {

using TakeFlowTest = ControllerFixture;

TEST_F(TakeFlowTest, HeldKeyRecordsWithTicksAndEndsAtTheRelease) {
  stream.meter()->store(0.1f);  // shown as 0.45
  foreground.set(WindowHandle{42});
  ASSERT_TRUE(start_recording());

  const std::vector<json> first = shell.states();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front()["phase"], "recording");
  EXPECT_EQ(first.front()["message"], nullptr);
  EXPECT_EQ(first.front()["elapsedMs"], 0);
  EXPECT_NEAR(first.front()["level"].get<double>(), 0.45, 1e-6);
  EXPECT_EQ(shell.tooltips().front(), "Wisp — hold Ctrl + Win");
  EXPECT_EQ(target_window_slot().get(), WindowHandle{42});

  advance(80);
  ASSERT_TRUE(wait_for_tick(80));
  advance(80);
  ASSERT_TRUE(wait_for_tick(160));
  advance(140);
  ASSERT_TRUE(wait_for_tick(300));
  // Ticks send the event only: the overlay was shown once, by the press.
  const std::vector<std::string> calls = shell.overlay_calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "show"), 1);

  release();
  const std::optional<json> transcribing = wait_for_state("transcribing");
  ASSERT_TRUE(transcribing);
  EXPECT_EQ((*transcribing)["elapsedMs"], 300);
  EXPECT_EQ((*transcribing)["level"], 0);
  EXPECT_EQ(stream.stopped_take_ids(), std::vector<std::uint64_t>{1});

  // Nothing was said: the finisher ends the take quietly.
  ASSERT_TRUE(wait_for_phase(TakePhase::Idle));
  ASSERT_TRUE(wait_for_state("idle"));
  EXPECT_NE(log_text().find("listen keydown_overlay_ms=0"), std::string::npos);
}

TEST_F(TakeFlowTest, ShortTapEndsTheTake320MsAfterTheRelease) {
  ASSERT_TRUE(start_recording());
  advance(50);
  release();

  advance(319);
  ASSERT_TRUE(wait_for_tick(369));
  EXPECT_EQ(phase(), TakePhase::Recording);
  EXPECT_EQ(count_states("transcribing"), 0);

  advance(1);
  const std::optional<json> transcribing = wait_for_state("transcribing");
  ASSERT_TRUE(transcribing);
  EXPECT_EQ((*transcribing)["elapsedMs"], 50);  // the held time, not the tap window
  const std::optional<json> idle = wait_for_state("idle");
  ASSERT_TRUE(idle);
  EXPECT_EQ((*idle)["message"], "Hold the hotkey while you talk, or double-tap it for hands-free.");
}

// The tap timer of an ended take fires late, after the next take has begun: it finishes
// nothing, and the new take's own tap still ends it on time.
TEST_F(TakeFlowTest, AnEndedTakesLateFinishLeavesTheNextTakeAlone) {
  ASSERT_TRUE(start_recording());
  const std::uint64_t older = generation();
  ASSERT_TRUE(reset_take(*app, older));
  ASSERT_TRUE(start_recording());
  advance(50);
  release();  // a tap: this take's window is open

  finish_take(*app, older);
  EXPECT_EQ(phase(), TakePhase::Recording);
  EXPECT_EQ(count_states("transcribing"), 0);

  advance(320);
  EXPECT_TRUE(wait_for_state("transcribing"));
}

TEST_F(TakeFlowTest, DoubleTapRecordsHandsFreeUntilTheNextPress) {
  ASSERT_TRUE(start_recording());
  advance(50);
  release();
  advance(50);
  ASSERT_TRUE(wait_for_tick(100));

  press();  // second tap inside the window
  const auto hands_free = [](const json& s, std::uint64_t elapsed) {
    return s["phase"] == "recording" && s["message"] == "Hands-free — tap the hotkey to stop" &&
           s["elapsedMs"] == elapsed;
  };
  ASSERT_TRUE(wait_for_state([&](const json& s) { return hands_free(s, 100); }));

  advance(300);  // past the tap window; the ticker keeps the hands-free message
  ASSERT_TRUE(wait_for_state([&](const json& s) { return hands_free(s, 400); }));
  release();  // the release of the second tap changes nothing
  EXPECT_EQ(phase(), TakePhase::Recording);

  advance(100);
  ASSERT_TRUE(wait_for_state([&](const json& s) { return hands_free(s, 500); }));
  EXPECT_EQ(count_states("transcribing"), 0);

  press();  // ends the take
  const std::optional<json> transcribing = wait_for_state("transcribing");
  ASSERT_TRUE(transcribing);
  EXPECT_EQ((*transcribing)["elapsedMs"], 500);
  ASSERT_TRUE(wait_for_phase(TakePhase::Idle));
  release();  // the release of the stopping press begins nothing
  EXPECT_EQ(phase(), TakePhase::Idle);
  EXPECT_EQ(stream.arms(), 1);
  EXPECT_EQ(count_states("transcribing"), 1);
}

// A release while the microphone is still opening: a tap when the stream went live within
// a tap's time of the press, otherwise the end of the take as soon as it is live.
TEST_F(TakeFlowTest, ReleaseWhileArming) {
  struct Case {
    int release_ms;
    int live_ms;
    bool tap_window;
  };
  for (const Case c : {Case{100, 150, true}, Case{100, 300, false}, Case{300, 310, false}}) {
    SCOPED_TRACE(testing::Message() << "release " << c.release_ms << " live " << c.live_ms);
    ControllerWorld world;
    world.stream.queue_arm(ArmAnswer::hold());
    world.press();
    ASSERT_TRUE(world.stream.wait_for_arms(1));
    world.advance(c.release_ms);
    world.release();
    EXPECT_EQ(world.phase(), TakePhase::Arming);
    world.advance(c.live_ms - c.release_ms);
    ASSERT_TRUE(world.stream.answer_held_arm());

    if (c.tap_window) {
      ASSERT_TRUE(world.wait_for_phase(TakePhase::Recording));
      EXPECT_EQ(world.count_states("transcribing"), 0);
      world.advance(320);
    }
    const std::optional<json> transcribing = world.wait_for_state("transcribing");
    ASSERT_TRUE(transcribing);
    EXPECT_EQ((*transcribing)["elapsedMs"], c.release_ms);
    ASSERT_TRUE(world.wait_for_phase(TakePhase::Idle));
  }
}

TEST_F(TakeFlowTest, PressesWhileArmingOrRecordingAreIgnored) {
  stream.queue_arm(ArmAnswer::hold());
  press();
  ASSERT_TRUE(stream.wait_for_arms(1));
  press();  // still arming
  EXPECT_EQ(generation(), 1u);
  ASSERT_TRUE(stream.answer_held_arm());
  ASSERT_TRUE(wait_for_phase(TakePhase::Recording));

  press();  // key repeat while held
  EXPECT_EQ(phase(), TakePhase::Recording);
  EXPECT_EQ(generation(), 1u);
  for (const json& state : shell.states()) EXPECT_EQ(state["message"], nullptr);
  advance(300);
  release();
  ASSERT_TRUE(wait_for_state("transcribing"));
  EXPECT_EQ(stream.arms(), 1);
}

// While the finisher waits for a piece the take is busy: neither a press nor paste-again
// does anything.
TEST_F(TakeFlowTest, PressAndPasteAgainWhileBusyDoNothing) {
  app->last_take.set("earlier text");
  app->chunk_permits.acquire();  // the piece's worker must wait for a permit
  app->chunk_permits.acquire();
  ASSERT_TRUE(start_recording());
  stream.push_piece(CapturedAudio{.samples = std::vector<float>(16000, 0.0f),
                                  .duration_ms = 1000,
                                  .sample_rate = 16000,
                                  .background_level = 0.0f,
                                  .channels = 1});
  advance(300);
  release();
  ASSERT_TRUE(wait_for_state("transcribing"));
  EXPECT_EQ(phase(), TakePhase::Busy);

  press();
  paste_again();
  release();
  EXPECT_EQ(phase(), TakePhase::Busy);
  EXPECT_EQ(generation(), 1u);
  EXPECT_TRUE(inserter.texts().empty());

  app->chunk_permits.release();
  app->chunk_permits.release();
  ASSERT_TRUE(wait_for_phase(TakePhase::Idle));  // the silent piece ends the take quietly
  EXPECT_EQ(count_states("error"), 0);
}

// Pieces cut while the key is held go to chunk workers in order, the remaining audio becomes
// the last piece, and all of them share the take's spool folder.
TEST_F(TakeFlowTest, PiecesAndRemainingAudioGoToChunkWorkersInOrder) {
  const auto speech = [] {
    return CapturedAudio{.samples = speech_like_samples(1.0, 16000, {}),
                         .duration_ms = 1000,
                         .sample_rate = 16000,
                         .background_level = 0.001f,
                         .channels = 1};
  };
  stream.queue_stop(StopAnswer::audio(speech()));
  ASSERT_TRUE(start_recording());
  const std::string take_id = app->take.with([](const TakeControl& take) { return *take.take_id; });
  stream.push_piece(speech());
  advance(80);  // the ticker hands the first piece over
  ASSERT_TRUE(wait_for_tick(80));
  stream.push_piece(speech());  // drained when the take stops
  advance(220);
  release();

  // Without a key every piece fails, and the take with them.
  const std::optional<json> error = wait_for_state("error");
  ASSERT_TRUE(error);
  EXPECT_EQ((*error)["message"], "Add a Groq API key in Wisp settings.");
  for (const char* name : {"0000.audio", "0001.audio", "0002.audio"}) {
    EXPECT_TRUE(std::filesystem::exists(folder / "spool" / take_id / name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "spool" / take_id / "0003.audio"));
}

TEST_F(TakeFlowTest, TestRecordingCommandStartsAndFinishes) {
  foreground.set(WindowHandle{7});
  toggle_test_recording(*app);
  ASSERT_TRUE(wait_for_phase(TakePhase::Recording));
  EXPECT_EQ(target_window_slot().get(), WindowHandle{7});
  advance(600);
  toggle_test_recording(*app);
  const std::optional<json> transcribing = wait_for_state("transcribing");
  ASSERT_TRUE(transcribing);
  EXPECT_EQ((*transcribing)["elapsedMs"], 600);
  ASSERT_TRUE(wait_for_phase(TakePhase::Idle));

  stream.queue_arm(ArmAnswer::hold());
  toggle_test_recording(*app);
  ASSERT_TRUE(stream.wait_for_arms(2));
  toggle_test_recording(*app);  // arming: nothing
  EXPECT_EQ(phase(), TakePhase::Arming);
  EXPECT_EQ(stream.arms(), 2);
  EXPECT_EQ(stream.stops(), 1);
}

TEST_F(TakeFlowTest, ControllerThreadServesEventsUntilTheChannelCloses) {
  auto events = std::make_shared<Channel<HotkeyEvent>>();
  std::thread controller = start_controller(*app, events);
  events->send(HotkeyEvent::Down);
  ASSERT_TRUE(wait_for_phase(TakePhase::Recording));
  advance(300);
  events->send(HotkeyEvent::Up);
  ASSERT_TRUE(wait_for_state("transcribing"));
  events->close();
  controller.join();
}

}  // namespace
}  // namespace wisp::test
