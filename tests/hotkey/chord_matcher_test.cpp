/*
 * Checks ChordMatcher, which turns physical key events into hotkey events and decides whether each
 * key is suppressed or passed on. Each Sequence replays its steps through a single matcher, so
 * held keys, an active chord and a paste that has already fired all carry over from one step to
 * the next. Every call passes the dictation and paste hotkeys together with a per-step paused
 * flag. Every step states the expected suppress flag, Win-release guard and emitted events.
 */
#include "hotkey/chord_matcher.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wisp {
namespace {

using enum HotkeyEvent;

// These are Windows virtual-key codes: left and right Ctrl, left Shift, left Alt, left Win, A, V,
// Space and Apps.
constexpr std::uint16_t kCtrl = 0xA2, kRightCtrl = 0xA3, kShift = 0xA0, kAlt = 0xA4,
                        kWin = 0x5B, kA = 0x41, kV = 0x56, kSpace = 0x20, kApps = 0x5D;

// One key event and everything the matcher should make of it.
struct Step {
  std::uint16_t vk;
  // This is passed to handle unchanged, together with vk and the injected flag.
  KeyDirection direction;
  // The expected value of decision.suppress: true swallows the key, false passes it on.
  bool suppress = false;
  // An empty list means the step must emit no hotkey event at all.
  std::vector<HotkeyEvent> events = {};
  bool guard = false;  // the 0xE8 pair after a Win release
  // Marks the event as synthesized rather than typed, which is the third field given to handle.
  bool injected = false;
  // Becomes the third field of the settings for this step only, so a pause can cover part of a
  // sequence.
  bool paused = false;
};

// With the defaults, a bare down(k) asserts that the key is passed on, emits nothing and sets no
// guard.
Step down(std::uint16_t vk, bool suppress = false, std::vector<HotkeyEvent> events = {}) {
  return {.vk = vk, .direction = KeyDirection::Down, .suppress = suppress, .events = events};
}
Step up(std::uint16_t vk, bool suppress = false, std::vector<HotkeyEvent> events = {},
        bool guard = false) {
  return {.vk = vk, .direction = KeyDirection::Up, .suppress = suppress, .events = events,
          .guard = guard};
}
// Takes the step by value, so the wrapped step is left unchanged.
Step injected(Step step) {
  step.injected = true;
  return step;
}
Step paused(Step step) {
  step.paused = true;
  return step;
}

// These named booleans keep the step lists readable where the suppress argument is given.
constexpr bool kSuppress = true, kPass = false;

// An empty key makes a modifier-only chord.
Hotkey chord(bool ctrl, bool alt, bool shift, bool win, std::optional<std::string> key = {}) {
  return Hotkey{.ctrl = ctrl, .alt = alt, .shift = shift, .win = win, .key = key};
}
// This is the dictation chord most sequences use, Ctrl + Win with no key.
const Hotkey kCtrlWin = chord(true, false, false, true);
// This is the paste chord, Ctrl + Win + V. It contains the dictation chord, which is where most of
// the tricky sequences come from.
const Hotkey kCtrlWinV = chord(true, false, false, true, "v");
// A dictation chord that shares no key with V, so the paste chord can be tested on its own.
const Hotkey kCtrlAlt = chord(true, true, false, false);

// The name doubles as the gtest parameter name, so it must be unique and use only letters and
// digits.
struct Sequence {
  std::string name;
  Hotkey dictation;
  Hotkey paste;
  std::vector<Step> steps;
};

class ChordMatcherSequence : public testing::TestWithParam<Sequence> {};

// A fresh matcher per sequence keeps state from leaking between sequences.
TEST_P(ChordMatcherSequence, DecidesEveryEvent) {
  const Sequence& sequence = GetParam();
  ChordMatcher matcher;
  for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
    const Step& step = sequence.steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    // The key event and the settings are built anew for each step from the sequence's hotkeys.
    const KeyDecision decision =
        matcher.handle({step.vk, step.direction, step.injected},
                       {sequence.dictation, sequence.paste, step.paused});
    EXPECT_EQ(decision.suppress, step.suppress);
    EXPECT_EQ(decision.guard_win_release, step.guard);
    // Only the first event_count entries of decision.events are filled, so just those are
    // compared.
    const std::vector<HotkeyEvent> events(decision.events.begin(),
                                          decision.events.begin() + decision.event_count);
    EXPECT_EQ(events, step.events);
  }
}

// For example, in CtrlThenWin the repeated Win downs are suppressed but send no second Down, while
// the Win release sends Up and asks for the guard. In AnExtraKeyEndsTheChord, pressing A sends Up
// and passes A on, and releasing A sends Down again.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ChordMatcherSequence,
    testing::Values(
        Sequence{"CtrlThenWinRepeatsAndReleaseOfWin", kCtrlWin, kCtrlWinV,
                 {down(kCtrl), down(kWin, kSuppress, {Down}), down(kWin, kSuppress),
                  down(kWin, kSuppress), up(kWin, kSuppress, {Up}, true), up(kCtrl)}},
        Sequence{"ReleasingCtrlFirstEndsTheChordWithoutTheGuard", kCtrlWin, kCtrlWinV,
                 {down(kCtrl), down(kWin, kSuppress, {Down}), up(kCtrl, kPass, {Up}),
                  up(kWin, kSuppress)}},
        Sequence{"WinThenCtrlSuppressesCtrlAndGuardsWinRelease", kCtrlWin, kCtrlWinV,
                 {down(kWin), down(kCtrl, kSuppress, {Down}), up(kWin, kPass, {Up}, true),
                  up(kCtrl, kSuppress)}},
        Sequence{"AnExtraKeyEndsTheChordAndItsReleaseRestoresIt", kCtrlWin, kCtrlWinV,
                 {down(kCtrl), down(kWin, kSuppress, {Down}), down(kA, kPass, {Up}),
                  up(kA, kPass, {Down}), up(kWin, kSuppress, {Up}, true), up(kCtrl)}},
        Sequence{"AKeyOutsideTheVocabularyCountsAsAnExtraKey", kCtrlWin, kCtrlWinV,
                 {down(kCtrl), down(kWin, kSuppress, {Down}), down(kApps, kPass, {Up})}},
        Sequence{"AnExtraModifierIsNotTheChord", kCtrlWin, kCtrlWinV,
                 {down(kCtrl), down(kShift), down(kWin), up(kShift, kPass, {Down})}},
        Sequence{"LeftAndRightCtrlAreOneModifier", kCtrlWin, kCtrlWinV,
                 {down(kCtrl), down(kRightCtrl), down(kWin, kSuppress, {Down}), up(kRightCtrl),
                  up(kCtrl, kPass, {Up})}},
        Sequence{"PasteHotkeySuppressesOnlyItsKey", kCtrlAlt, kCtrlWinV,
                 {down(kCtrl), down(kWin), down(kV, kSuppress, {PasteAgain}),
                  down(kV, kSuppress), up(kV, kSuppress), up(kWin), up(kCtrl),
                  down(kCtrl), down(kWin), down(kV, kSuppress, {PasteAgain})}},
        // The default hotkeys: the paste chord passes through the dictation chord. Once the
        // paste fired, the dictation chord sends nothing more until every key is up, in
        // whatever order the keys come and go.
        Sequence{"PasteInsideTheDictationChordVReleasedFirst", kCtrlWin, kCtrlWinV,
                 {down(kCtrl), down(kWin, kSuppress, {Down}),
                  down(kV, kSuppress, {Up, PasteAgain}), up(kV, kSuppress),
                  up(kWin, kSuppress, {}, true), up(kCtrl), down(kCtrl),
                  down(kWin, kSuppress, {Down})}},
        Sequence{"PasteInsideTheDictationChordModifiersReleasedFirst", kCtrlWin, kCtrlWinV,
                 {down(kCtrl), down(kWin, kSuppress, {Down}),
                  down(kV, kSuppress, {Up, PasteAgain}), up(kWin, kSuppress), up(kCtrl),
                  up(kV, kSuppress), down(kCtrl), down(kWin, kSuppress, {Down})}},
        Sequence{"PasteInsideTheDictationChordWinFirst", kCtrlWin, kCtrlWinV,
                 {down(kWin), down(kCtrl, kSuppress, {Down}),
                  down(kV, kSuppress, {Up, PasteAgain}), up(kV, kSuppress),
                  up(kCtrl, kSuppress), up(kWin), down(kWin), down(kCtrl, kSuppress, {Down})}},
        Sequence{"PasteInsideTheDictationChordVFirst", kCtrlWin, kCtrlWinV,
                 {down(kV), down(kCtrl), down(kWin, kPass, {PasteAgain}), up(kV),
                  up(kWin, kPass, {}, true), up(kCtrl)}},
        Sequence{"PasteTwiceWhileTheModifiersStayDown", kCtrlWin, kCtrlWinV,
                 {down(kCtrl), down(kWin, kSuppress, {Down}),
                  down(kV, kSuppress, {Up, PasteAgain}), up(kV, kSuppress),
                  down(kV, kSuppress, {PasteAgain}), up(kV, kSuppress),
                  up(kCtrl, kPass), up(kWin, kSuppress)}},
        Sequence{"AfterAPasteOnlyReleasingEveryKeyRearmsTheDictationChord", kCtrlWin,
                 kCtrlWinV,
                 {down(kCtrl), down(kWin, kSuppress, {Down}),
                  down(kV, kSuppress, {Up, PasteAgain}), up(kV, kSuppress),
                  up(kWin, kSuppress, {}, true), down(kWin, kSuppress),
                  up(kWin, kSuppress, {}, true), up(kCtrl), down(kCtrl),
                  down(kWin, kSuppress, {Down})}},
        Sequence{"TriggerKeyFirstSendsButSuppressesNothing", kCtrlAlt, kCtrlWinV,
                 {down(kV), down(kCtrl), down(kWin, kPass, {PasteAgain}), up(kV), up(kWin),
                  up(kCtrl)}},
        Sequence{"PausedSuppressesButSendsNothingAndTheReleaseAfterSendsUp", kCtrlWin,
                 kCtrlWinV,
                 {paused(down(kCtrl)), paused(down(kWin, kSuppress)),
                  paused(down(kV, kSuppress)), paused(up(kV, kSuppress)),
                  up(kWin, kSuppress, {Up}, true)}},
        Sequence{"InjectedKeysPassAndAreNotRecorded", kCtrlWin, kCtrlWinV,
                 {injected(down(kCtrl)), down(kWin), injected(down(kA)),
                  down(kCtrl, kSuppress, {Down}), injected(up(kCtrl)), injected(up(kWin)),
                  up(kWin, kPass, {Up}, true)}},
        Sequence{"AKeyWhoseReleaseWasMissedBlocksExactChordsUntilReleased", kCtrlWin,
                 kCtrlWinV,
                 {down(kA), down(kCtrl), down(kWin), down(kA), up(kA, kPass, {Down})}},
        Sequence{"TheSameChordForBothSendsDownThenPasteAgain", kCtrlWin, kCtrlWin,
                 {down(kCtrl), down(kWin, kSuppress, {Down, PasteAgain}),
                  up(kWin, kSuppress, {Up}, true)}},
        Sequence{"AChordWithAKeySuppressesTheKeyNotTheModifiers",
                 chord(false, true, false, false, "space"), kCtrlWinV,
                 {down(kAlt), down(kSpace, kSuppress, {Down}), down(kSpace, kSuppress),
                  up(kSpace, kSuppress, {Up}), up(kAlt)}},
        Sequence{"AReleaseOfAKeyNeverSeenDownIsPassedOn", kCtrlWin, kCtrlWinV,
                 {up(kWin), up(kCtrl), down(kCtrl), down(kWin, kSuppress, {Down})}}),
    [](const testing::TestParamInfo<Sequence>& info) { return info.param.name; });

// held_keys reflects only physical events. The injected A down and Ctrl up leave just the physical
// Ctrl held.
TEST(ChordMatcher, InjectedEventsLeaveTheHeldKeysAlone) {
  ChordMatcher matcher;
  // Paused is false, so only the injected flag decides what is recorded.
  const ChordSettings settings{kCtrlWin, kCtrlWinV, false};
  (void)matcher.handle({kCtrl, KeyDirection::Down, false}, settings);
  (void)matcher.handle({kA, KeyDirection::Down, true}, settings);
  (void)matcher.handle({kCtrl, KeyDirection::Up, true}, settings);
  EXPECT_THAT(matcher.held_keys(), testing::ElementsAre(kCtrl));
}

}  // namespace
}  // namespace wisp
