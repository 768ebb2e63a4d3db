// The visible state: its JSON, the shown level, where the overlay goes, and the commands
// that read the dictation state.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "dictation/app_commands.h"
#include "dictation/controller_fixture.h"
#include "dictation/dictation_state.h"
#include "dictation/overlay_placement.h"

namespace wisp::test {
namespace {

TEST(DictationStateTest, JsonKeepsKeyOrderAndWritesAbsentValuesAsNull) {
  DictationState state{.phase = DictationPhase::Done,
                       .message = "Inserted",
                       .elapsed_ms = 1234,
                       .level = 0.3f,
                       .engine = "Groq"};
  // Keys keep the order phase, message, elapsedMs, level, engine, and 0.3f is written as 0.3.
  EXPECT_EQ(
      dictation_state_json(state),
      R"({"phase":"done","message":"Inserted","elapsedMs":1234,"level":0.3,"engine":"Groq"})");
  state.message.reset();
  state.engine.reset();
  // JSON has no NaN or infinity, so a non-finite level is written as null, just as the absent
  // message and engine are.
  state.level = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(dictation_state_json(state),
            R"({"phase":"done","message":null,"elapsedMs":1234,"level":null,"engine":null})");
  state.level = std::numeric_limits<float>::infinity();
  EXPECT_EQ(nlohmann::json::parse(dictation_state_json(state))["level"], nullptr);
}

// The page and the command line read these names; they read back as the same phase.
TEST(DictationStateTest, PhasesHaveTheirEventNames) {
  const std::pair<DictationPhase, std::string_view> cases[] = {
      {DictationPhase::Idle, "idle"},
      {DictationPhase::Recording, "recording"},
      {DictationPhase::Transcribing, "transcribing"},
      {DictationPhase::Done, "done"},
      {DictationPhase::Typed, "typed"},
      {DictationPhase::Error, "error"},
  };
  for (const auto& [phase, name] : cases) {
    EXPECT_EQ(dictation_phase_name(phase), name);
    EXPECT_EQ(dictation_phase_named(name), phase) << name;
  }
  // Lookup is exact: a capitalised, padded or unknown name gives nullopt.
  for (const std::string_view unknown : {"", "Done", "arming", "busy", "idle "}) {
    EXPECT_EQ(dictation_phase_named(unknown), std::nullopt) << unknown;
  }
}

TEST(DictationStateTest, ShownLevelIsScaledAndClamped) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 0.1 shows as 0.45, and 0.2 as 0.9 in mic_level below; 0.5 and 1e38 would go past 1 and are
  // clamped there, while negative and non-finite values give 0.
  const std::pair<float, float> cases[] = {
      {0.0f, 0.0f}, {0.1f, 0.45f}, {0.5f, 1.0f}, {-0.2f, 0.0f},
      {inf, 0.0f},  {-inf, 0.0f},  {nan, 0.0f},  {1e38f, 1.0f},
  };
  for (const auto& [meter, shown] : cases) {
    EXPECT_FLOAT_EQ(shown_level(meter), shown) << meter;
  }
}

TEST(OverlayPlacementTest, CentredAboveTheBottomOfTheMonitor) {
  struct Case {
    Monitor monitor;
    std::optional<ScreenSize> outer;
    ScreenPoint expected;
  };
  // For 1920 × 1080 at scale 1 with a 280 × 56 overlay: x = (1920 − 280) / 2 = 820 and y = 1080 −
  // 56 − 78 = 946. At 1.5 the 78 becomes 117: y = 1620 − 84 − 117 = 1419. For the monitor at y
  // 200, 100 high: 200 + 100 − 56 − 78 = 166 lies above its top, so y stays at 200.
  const Case cases[] = {
      {{0, 0, 1920, 1080, 1.0}, ScreenSize{280, 56}, {820, 946}},
      // 78 logical pixels at 150 % are 117 physical ones.
      {{1920, 0, 2880, 1620, 1.5}, ScreenSize{420, 84}, {3150, 1419}},
      {{0, 0, 1920, 1080, 1.25}, ScreenSize{350, 70}, {785, 913}},  // 97.5 becomes 97
      // Without an outer size, 360 × 92 is assumed.
      {{0, 0, 1920, 1080, 1.0}, std::nullopt, {780, 910}},
      // Too low a monitor: the overlay stays at its top.
      {{0, 200, 800, 100, 1.0}, ScreenSize{280, 56}, {260, 200}},
      // Wider than the monitor: the half of -5 rounds toward zero.
      {{-1280, 0, 275, 1024, 1.0}, ScreenSize{280, 56}, {-1282, 890}},
  };
  for (const Case& c : cases) {
    const ScreenPoint at = overlay_position(c.monitor, c.outer);
    EXPECT_EQ(at.x, c.expected.x) << c.monitor.x << "," << c.monitor.y;
    EXPECT_EQ(at.y, c.expected.y) << c.monitor.x << "," << c.monitor.y;
  }
}

TEST(OverlayPlacementTest, EmitStatePlacesTheOverlayOnTheCursorsMonitor) {
  struct Case {
    DictationPhase phase;
    std::optional<ScreenPoint> cursor;
    std::vector<std::string> calls;
  };
  // The cursor at x 2000 is on the second monitor: x = 1920 + (2560 − 280) / 2 = 3060. On the
  // fallback: x = −400 + (1280 − 280) / 2 = 100 and y = 200 + 1080 − 56 − 78 = 1146. Idle only
  // hides.
  const Case cases[] = {
      {DictationPhase::Recording, ScreenPoint{2000, 500}, {"size 280x56", "move 3060,946", "show"}},
      {DictationPhase::Error, ScreenPoint{10, 10}, {"size 340x148", "move 820,946", "show"}},
      // Off every monitor, or no cursor: the shell's fallback monitor.
      {DictationPhase::Transcribing,
       ScreenPoint{-5000, 0},
       {"size 280x56", "move 100,1146", "show"}},
      {DictationPhase::Done, std::nullopt, {"size 280x56", "move 100,1146", "show"}},
      {DictationPhase::Idle, ScreenPoint{10, 10}, {"hide"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(dictation_phase_name(c.phase));
    // A fresh world per case, so the overlay calls and states start empty.
    ControllerWorld world;
    world.shell.cursor = c.cursor;
    world.shell.monitor_list = {Monitor{0, 0, 1920, 1080, 1.0}, Monitor{1920, 0, 2560, 1080, 1.0}};
    world.shell.fallback = Monitor{-400, 200, 1280, 1080, 1.0};
    emit_state(*world.app, 0,
               DictationState{.phase = c.phase,
                              .message = std::nullopt,
                              .elapsed_ms = 0,
                              .level = 0.0f,
                              .engine = std::nullopt});
    EXPECT_EQ(world.shell.overlay_calls(), c.calls);
    ASSERT_EQ(world.shell.states().size(), 1u);
    EXPECT_EQ(world.shell.states().front()["phase"], dictation_phase_name(c.phase));
  }
}

TEST(OverlayPlacementTest, WithoutAnOverlayOnlyTheEventIsSent) {
  ControllerWorld world;
  // With no overlay there is nothing to size, move, show or hide, but the state still goes to the
  // shell.
  world.shell.overlay_exists = false;
  emit_state(*world.app, 0,
             DictationState{.phase = DictationPhase::Error,
                            .message = "x",
                            .elapsed_ms = 0,
                            .level = 0.0f,
                            .engine = std::nullopt});
  EXPECT_TRUE(world.shell.overlay_calls().empty());
  EXPECT_EQ(world.shell.states().size(), 1u);
}

using AppCommandsTest = ControllerFixture;

TEST_F(AppCommandsTest, AppInfoAndDismissError) {
  // Records a last error, which app_info_json reports after the version, listener and platform
  // fields.
  fail_take(*app, 0, "Something went wrong.");
  EXPECT_EQ(app_info_json(*app, false, "The hotkey is taken.").dump(),
            R"({"version":"0.1.0","listenerRunning":false,"listenerError":"The hotkey is taken.",)"
            R"("platform":"linux","lastError":"Something went wrong."})");
  // Clearing the error empties lastError in the info but leaves the tray tooltip as it was.
  dismiss_error(*app);
  const nlohmann::ordered_json info = app_info_json(*app, true, std::nullopt);
  EXPECT_EQ(info["lastError"], nullptr);
  EXPECT_EQ(info["listenerError"], nullptr);
  EXPECT_EQ(info["listenerRunning"], true);
  // Dismissing changes nothing on screen.
  EXPECT_EQ(shell.tooltips().back(), "Wisp — Something went wrong.");
}

TEST_F(AppCommandsTest, MicLevelAndHistory) {
  // The meter goes through the same scaling as shown_level: 0.2 reads as 0.9 and NaN as 0.
  stream.meter()->store(0.2f);
  EXPECT_FLOAT_EQ(mic_level(*app), 0.9f);
  stream.meter()->store(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(mic_level(*app), 0.0f);

  app->history.append_history(folder.path(), true, "first", "whisper-large-v3", false, 900);
  app->history.append_history(folder.path(), true, "second", "whisper-large-v3", true, 1200);
  nlohmann::ordered_json list = history_json(*app);
  ASSERT_EQ(list.size(), 2u);
  // The newest entry comes first, so "second", appended last, is at index 0.
  EXPECT_EQ(list[0]["text"], "second");
  ASSERT_TRUE(delete_history_entry(*app, list[0]["id"].get<std::string>()));
  EXPECT_EQ(history_json(*app).size(), 1u);
  // Clearing leaves an empty JSON array, not null.
  ASSERT_TRUE(clear_history(*app));
  EXPECT_EQ(history_json(*app), nlohmann::ordered_json::array());
}

}  // namespace
}  // namespace wisp::test
