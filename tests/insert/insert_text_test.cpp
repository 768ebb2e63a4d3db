/*
 * Drives insert_text against the scripted FakeDesktop and checks the result, the ordered acts, the
 * diagnostics and the clipboard left behind. Each fixture test shares one desktop, one target slot
 * and one stepping clock across its insert calls, so a window remembered by an earlier call is
 * still in the slot later. Table-driven tests run each scripted case on a fresh desktop, and
 * text_arrived is checked on its own.
 */
#include "insert/insert_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_desktop.h"

namespace wisp {
namespace {

using test::FakeDesktop;
using testing::ElementsAre;
using testing::IsEmpty;

// Sleeping only moves time on, so the modifier pause is seen without waiting.
class SteppingClock final : public Clock {
 public:
  // Time only moves when sleep_until or wait_until jumps it. The tests can therefore compare
  // `slept` exactly with the expected pause.
  Instant now() const override { return now_; }
  void sleep_until(Instant deadline) override {
    slept += deadline - now_;
    now_ = deadline;
  }
  // Checks the predicate once, then jumps straight to the deadline and checks it again. A timed
  // wait never blocks, and an unready wait ends as a timeout at once.
  bool wait_until(std::unique_lock<std::mutex>&, std::condition_variable&, Instant deadline,
                  const std::function<bool()>& ready) override {
    if (ready()) return true;
    now_ = deadline;
    return ready();
  }
  // Adds up every sleep_until gap. Tests reset it between insertions to measure one call at a
  // time.
  std::chrono::nanoseconds slept{0};

 private:
  Instant now_{};
};

constexpr WindowHandle kBrowser = 7;
constexpr WindowHandle kNotepad = 8;
constexpr ControlHandle kEdit = 80;
// The `{}` placeholder is replaced by typing_line, not by a formatting library.
constexpr const char* kNotConfirmed =
    "clipboard paste was not confirmed ({}); typing the transcript";

// Builds the expected diagnostic for a fallback to typing. For example, "clipboard holds an image"
// gives "clipboard paste was not confirmed (clipboard holds an image); typing the transcript".
std::string typing_line(const std::string& reason) {
  std::string line = kNotConfirmed;
  line.replace(line.find("{}"), 2, reason);
  return line;
}

struct InsertTextTest : testing::Test {
  FakeDesktop desktop;
  TargetWindowSlot slot;
  SteppingClock clock;

  // The default text has no surrounding blanks, so the published and typed text is exactly "hello
  // there".
  Result<InsertOutcome> insert(std::string_view text = "hello there") {
    return insert_text(desktop, slot, clock, text);
  }
  // Makes notepad the foreground window, an existing window, and the owner of control kEdit with
  // the given starting text. This sends insert_text down the edit-control route.
  void focus_notepad(std::string text_before = "") {
    desktop.foreground = kNotepad;
    desktop.windows.insert(kNotepad);
    desktop.edit_controls[kNotepad] = kEdit;
    desktop.control_texts[kEdit] = std::move(text_before);
  }
};

void expect_outcome(const Result<InsertOutcome>& result, bool typed, bool verified) {
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->typed, typed);
  EXPECT_EQ(result->verified, verified);
}

TEST_F(InsertTextTest, BlankTextTouchesNothing) {
  desktop.modifiers_held = true;
  desktop.foreground = kBrowser;
  // Covers empty text, ASCII blanks, and tab, newline and an ideographic space. All must be
  // refused before any act, even the release of held modifiers.
  for (const char* text : {"", "   ", "\t\n \u3000"}) {
    const auto result = insert(text);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "nothing to insert");
  }
  EXPECT_THAT(desktop.acts, IsEmpty());
  EXPECT_FALSE(slot.get());
}

TEST_F(InsertTextTest, HeldModifiersComeUpFirstWithAPause) {
  desktop.modifiers_held = true;
  expect_outcome(insert(), false, true);
  ASSERT_FALSE(desktop.acts.empty());
  EXPECT_EQ(desktop.acts.front(), "release modifiers");
  // One pause of exactly kModifierReleasePause follows the release. Nothing else sleeps on the
  // stepping clock.
  EXPECT_EQ(clock.slept, kModifierReleasePause);

  desktop.modifiers_held = false;
  clock.slept = {};
  expect_outcome(insert(), false, true);
  EXPECT_EQ(clock.slept, std::chrono::nanoseconds(0));

  // A desktop whose key-ups are taken in order with the keys after them needs no pause.
  desktop.modifiers_held = true;
  // A zero release pause means no sleep at all, even though modifiers were released.
  desktop.release_pause = std::chrono::milliseconds(0);
  expect_outcome(insert(), false, true);
  EXPECT_EQ(clock.slept, std::chrono::nanoseconds(0));
}

// The slot keeps kBrowser from the first call. The later calls, with no foreground window, fall
// back to it only while it is in `windows`.
TEST_F(InsertTextTest, TargetIsTheForegroundWindowElseTheRememberedOneWhileItExists) {
  desktop.foreground = kBrowser;
  desktop.windows = {kBrowser};
  expect_outcome(insert(), false, true);
  EXPECT_EQ(slot.get(), kBrowser);
  EXPECT_THAT(desktop.acts, testing::Contains("front 7"));

  // Our own window in front: the remembered target is used.
  desktop.foreground.reset();
  desktop.acts.clear();
  expect_outcome(insert(), false, true);
  EXPECT_THAT(desktop.acts, testing::Contains("front 7"));

  // The remembered window vanished: no target, nothing brought to the front.
  desktop.windows.clear();
  desktop.acts.clear();
  expect_outcome(insert(), false, true);
  EXPECT_THAT(desktop.acts, testing::Not(testing::Contains("front 7")));
}

TEST_F(InsertTextTest, VerifiedPasteRestoresThePreviousClipboard) {
  desktop.foreground = kBrowser;
  desktop.clipboard = "earlier copy";
  // The surrounding blanks and newline are trimmed before publishing, as the "owner publishes
  // hello there" act shows.
  expect_outcome(insert("  hello there \n"), false, true);
  // The owner publishes before the window comes to the front. The owner hears "keys sent" before
  // Ctrl+V, and the restore comes last.
  EXPECT_THAT(desktop.acts, ElementsAre("owner publishes hello there", "front 7", "keys sent",
                                        "ctrl+v", "restore earlier copy"));
  EXPECT_EQ(desktop.clipboard, "earlier copy");
  EXPECT_THAT(desktop.diagnostics, IsEmpty());

  desktop.clipboard.reset();
  desktop.acts.clear();
  expect_outcome(insert(), false, true);
  EXPECT_EQ(desktop.acts.back(), "restore empty");
  EXPECT_FALSE(desktop.clipboard);
}

TEST_F(InsertTextTest, ImageOnTheClipboardIsLeftAloneAndTheTextTyped) {
  desktop.foreground = kBrowser;
  desktop.clipboard_image = true;
  expect_outcome(insert(), true, false);
  // An image without text means no owner, no clipboard write and no restore. Only the typing act
  // is recorded.
  EXPECT_THAT(desktop.acts, ElementsAre("type"));
  EXPECT_EQ(desktop.typed, "hello there");
  EXPECT_THAT(desktop.diagnostics, ElementsAre(typing_line("clipboard holds an image")));
}

// Every way the paste can go unconfirmed: the reason written, whether the clipboard was put
// back, and the text typed instead.
TEST_F(InsertTextTest, UnconfirmedPastesFallBackToTyping) {
  struct Case {
    const char* name;
    void (*script)(FakeDesktop&);
    const char* reason;
    bool restored;
  };
  // "restored" is false where the clipboard was never taken. With no owner thread, start fails
  // before publishing. With a silent owner, the fake never sets the clipboard and stop reports
  // nothing.
  const Case cases[] = {
      {"app ignores ctrl+v", [](FakeDesktop& d) { d.app_reads_clipboard = false; },
       "the focused app did not read the clipboard", true},
      {"owner never answers", [](FakeDesktop& d) { d.owner_answers = false; },
       "the focused app did not read the clipboard", true},
      {"no owner thread",
       [](FakeDesktop& d) { d.owner_thread_error = "Resource temporarily unavailable"; },
       "couldn't start the clipboard owner: Resource temporarily unavailable", false},
      {"owner silent", [](FakeDesktop& d) { d.owner_start_report.reset(); },
       "clipboard owner didn't start", false},
      {"owner cannot open",
       [](FakeDesktop& d) { d.owner_start_report = Status(fail("couldn't open the clipboard")); },
       "couldn't open the clipboard", true},
      {"keys lost", [](FakeDesktop& d) { d.ctrl_v_complete = false; },
       "Ctrl+V simulation was incomplete", true},
  };
  // Each case gets a fresh desktop, but the slot and clock are shared. None of these cases empties
  // `windows`, so kBrowser stays the foreground window throughout.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDesktop fresh;
    fresh.foreground = kBrowser;
    fresh.clipboard = "earlier copy";
    c.script(fresh);
    const auto result = insert_text(fresh, slot, clock, "hello there");
    expect_outcome(result, true, false);
    EXPECT_EQ(fresh.typed, "hello there");
    EXPECT_THAT(fresh.diagnostics, ElementsAre(typing_line(c.reason)));
    EXPECT_EQ(fresh.clipboard, "earlier copy");
    EXPECT_EQ(std::count(fresh.acts.begin(), fresh.acts.end(), "restore earlier copy"),
              c.restored ? 1 : 0);
    // The last act is always "type", so any restore happens before the text is typed.
    EXPECT_EQ(fresh.acts.back(), "type");
  }
}

// No foreground window is set here. The finish request depends only on Ctrl+V being incomplete.
TEST_F(InsertTextTest, LostKeysAskTheOwnerToFinish) {
  desktop.ctrl_v_complete = false;
  expect_outcome(insert(), true, false);
  EXPECT_THAT(desktop.acts, testing::Contains("owner finish"));
}

// A clipboard that could not be read is neither overwritten nor emptied: the text is typed
// (or replaced into an edit control) as with an image.
TEST_F(InsertTextTest, UnreadableClipboardIsLeftAlone) {
  desktop.foreground = kBrowser;
  desktop.clipboard = "too large to read";
  desktop.clipboard_unreadable = true;
  expect_outcome(insert(), true, false);
  EXPECT_THAT(desktop.acts, ElementsAre("type"));
  EXPECT_EQ(desktop.clipboard, "too large to read");
  EXPECT_THAT(desktop.diagnostics, ElementsAre(typing_line("couldn't read the clipboard")));

  // Resetting the desktop clears the script and the acts, but the slot keeps whatever target the
  // first half stored.
  desktop = FakeDesktop();
  focus_notepad();
  desktop.clipboard = "too large to read";
  desktop.clipboard_unreadable = true;
  expect_outcome(insert(), true, true);
  EXPECT_THAT(desktop.acts, ElementsAre("replace selection"));
  EXPECT_EQ(desktop.clipboard, "too large to read");
}

// An owner that starts after the insertion gave up on it has taken the clipboard: it is
// stopped and the previous text put back before typing; one that never started is only stopped.
TEST_F(InsertTextTest, LateOwnerIsStoppedAndTheClipboardPutBack) {
  desktop.foreground = kBrowser;
  desktop.clipboard = "earlier copy";
  desktop.owner_starts_late = true;
  expect_outcome(insert(), true, false);
  // The late owner's wait reports nothing. stop then publishes "hello there", so the restore after
  // it is needed to bring back "earlier copy".
  EXPECT_THAT(desktop.acts, ElementsAre("owner publishes hello there", "owner stop",
                                        "restore earlier copy", "type"));
  EXPECT_EQ(desktop.clipboard, "earlier copy");
  EXPECT_THAT(desktop.diagnostics, ElementsAre(typing_line("clipboard owner didn't start")));

  // A start report of nullopt together with owner_starts_late false makes stop return nothing and
  // leaves the clipboard alone. No restore is expected.
  desktop = FakeDesktop();
  desktop.clipboard = "earlier copy";
  desktop.owner_start_report.reset();
  expect_outcome(insert(), true, false);
  EXPECT_THAT(desktop.acts, ElementsAre("owner publishes hello there", "owner stop", "type"));
}

TEST_F(InsertTextTest, TypingThatLosesKeysFails) {
  desktop.app_reads_clipboard = false;
  desktop.typing_complete = false;
  const auto result = insert();
  ASSERT_FALSE(result.ok());
  // The returned error is the short form. The diagnostic adds the cause after a colon.
  EXPECT_EQ(result.error(), "couldn't type the transcript either");
  EXPECT_EQ(desktop.diagnostics.back(),
            "couldn't type the transcript either: text simulation was incomplete");
}

TEST_F(InsertTextTest, FailedRestoreIsOnlyADiagnostic) {
  desktop.clipboard = "earlier copy";
  desktop.restore_fails = true;
  // A failed restore still counts as a verified paste, and the only trace is the diagnostic.
  expect_outcome(insert(), false, true);
  EXPECT_THAT(desktop.diagnostics, ElementsAre("couldn't restore the previous clipboard contents"));
}

// Edit controls bypass the owner. The text is written to the clipboard and a paste message is
// sent, then the control's text is read back. Here "Dear Ann, " grows to "Dear Ann, hello there".
TEST_F(InsertTextTest, EditControlPasteIsReadBack) {
  focus_notepad("Dear Ann, ");
  desktop.clipboard = "earlier copy";
  expect_outcome(insert(), false, true);
  EXPECT_EQ(desktop.control_texts[kEdit], "Dear Ann, hello there");
  EXPECT_THAT(desktop.acts,
              ElementsAre("write clipboard", "paste message", "restore earlier copy"));
  EXPECT_EQ(desktop.clipboard, "earlier copy");
}

TEST_F(InsertTextTest, EditControlRoutes) {
  struct Case {
    const char* name;
    void (*script)(FakeDesktop&);
    std::optional<InsertOutcome> outcome;  // none: the failure below
    const char* failure;
    std::vector<std::string> acts;
  };
  // The fresh desktop has no clipboard text, hence "restore empty". Where the paste did not show,
  // replace_selection is tried after the restore. The comma operator in some scripts sets two
  // flags at once.
  const Case cases[] = {
      {"paste ignored, replace works",
       [](FakeDesktop& d) { d.control_accepts_paste = false; },
       InsertOutcome{true, true},
       "",
       {"write clipboard", "paste message", "restore empty", "replace selection"}},
      {"neither works",
       [](FakeDesktop& d) { d.control_accepts_paste = d.control_accepts_replace = false; },
       std::nullopt,
       "the text did not appear in the text field",
       {"write clipboard", "paste message", "restore empty", "replace selection"}},
      {"image on the clipboard",
       [](FakeDesktop& d) { d.clipboard_image = true; },
       InsertOutcome{true, true},
       "",
       {"replace selection"}},
      {"image and replace ignored",
       [](FakeDesktop& d) { d.clipboard_image = true, d.control_accepts_replace = false; },
       std::nullopt,
       "the text did not appear in the text field",
       {"replace selection"}},
      {"clipboard locked",
       [](FakeDesktop& d) { d.clipboard_write_fails = true; },
       InsertOutcome{true, true},
       "",
       {"write clipboard", "replace selection"}},
      {"clipboard locked and replace ignored",
       [](FakeDesktop& d) { d.clipboard_write_fails = true, d.control_accepts_replace = false; },
       std::nullopt,
       "couldn't write the clipboard",
       {"write clipboard", "replace selection"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktop = FakeDesktop();
    focus_notepad();
    c.script(desktop);
    const auto result = insert();
    // A missing outcome means the call must fail with the listed error. In every case the acts
    // must match exactly and no diagnostic may appear.
    if (c.outcome) {
      expect_outcome(result, c.outcome->typed, c.outcome->verified);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.failure);
    }
    EXPECT_EQ(desktop.acts, c.acts);
    EXPECT_THAT(desktop.diagnostics, IsEmpty());
  }
}

// The control must contain the inserted text and have grown by its length, give or take 2.
// "hi\r\n" to "hi\nhi" grows by 1 against 2 inserted, so it passes. "hello " to "hello ." grows by
// 1 against 5 inserted, so it fails.
TEST(TextArrived, Checks) {
  const struct {
    const char* before;
    const char* after;
    const char* inserted;
    bool arrived;
  } cases[] = {
      {"abc", "abc", "x", false},
      {"abc", "abcd", "x", false},
      {"abc", "abcx", "x", true},
      {"", "hi", "hi", true},
      // Already there: the control must have grown by the text, give or take 2 characters.
      {"hi ", "hi hi", "hi", true},
      {"hi\r\n", "hi\nhi", "hi", true},
      {"hi hi hi", "hi hi", "hi", false},
      {"hello ", "hello .", "hello", false},
      {"é 漢字", "é 漢字漢字", "漢字", true},
  };
  // The before and after texts are streamed so a failing row can be told apart.
  for (const auto& c : cases) {
    EXPECT_EQ(text_arrived(c.before, c.after, c.inserted), c.arrived)
        << c.before << " -> " << c.after;
  }
}

}  // namespace
}  // namespace wisp
