// Putting text into another program's window through the real clipboard, window messages and
// SendInput: the program is the helper (child_main.cpp) with an Edit control or a plain window.
#include <windows.h>

#include <cstring>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "insert/insert_text.h"
#include "insert/system_insertion.h"
#include "win_test_support.h"

namespace wisp {
namespace {

// The clipboard as another program sees it.
class Clipboard {
 public:
  // Copies the text with its terminating zero, as CF_UNICODETEXT needs, into movable global
  // memory. After SetClipboardData takes the handle, the system owns it, so it is not freed here.
  static void put_text(const std::wstring& text) {
    ASSERT_TRUE(open());
    EmptyClipboard();
    // For L"ab" this is (2 + 1) * 2 = 6 bytes, since wchar_t is two bytes on Windows.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(GlobalLock(memory), text.c_str(), bytes);
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
  }

  // A 1x1 picture, as a screenshot tool leaves one.
  static void put_image() {
    ASSERT_TRUE(open());
    EmptyClipboard();
    // Only the header is filled in. The four extra bytes are the single 32-bit pixel, left as
    // allocated.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + 4);
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(memory));
    *header = BITMAPINFOHEADER{};
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = 1;
    header->biHeight = 1;
    header->biPlanes = 1;
    header->biBitCount = 32;
    header->biCompression = BI_RGB;
    GlobalUnlock(memory);
    SetClipboardData(CF_DIB, memory);
    CloseClipboard();
  }

  static void empty() {
    ASSERT_TRUE(open());
    EmptyClipboard();
    CloseClipboard();
  }

  // None when the clipboard holds no text.
  static std::optional<std::wstring> text() {
    // If the clipboard cannot be opened within kPatience, this returns a text no test expects, so
    // a check against nullopt or the user's text fails rather than passing.
    if (!open()) return L"(clipboard busy)";
    std::optional<std::wstring> text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      // Copies up to the first zero while the memory is locked. The handle stays the clipboard's
      // and is only unlocked.
      text = static_cast<const wchar_t*>(GlobalLock(data));
      GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
  }

  // Needs no OpenClipboard, so it answers even while another program has the clipboard open.
  static bool holds(UINT format) { return IsClipboardFormatAvailable(format) != 0; }

 private:
  // OpenClipboard fails while another window has the clipboard open, for example the target
  // reading a paste, so it is retried until kPatience.
  static bool open() {
    return test::eventually([] { return OpenClipboard(nullptr) != 0; });
  }
};

// The tests expect the helper's window title to be "typed:" followed by what it received. A failed
// or empty title gives an empty string.
std::wstring text_of(HWND window) {
  wchar_t text[4096] = {};
  const int length = GetWindowTextW(window, text, 4096);
  return std::wstring(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

class Insertion : public testing::Test {
 protected:
  // Starts the target program and waits until its window is in front.
  HWND show(std::initializer_list<std::string> commands) {
    // emplace first destroys any program already held, which stops it.
    program_.emplace(folder_, L"target.exe", commands);
    EXPECT_TRUE(program_->shown());
    HWND window = nullptr;
    // The window in front must belong to another process; the test's own window would otherwise
    // become the insertion target.
    EXPECT_TRUE(test::eventually([&] {
      window = GetForegroundWindow();
      DWORD process = 0;
      GetWindowThreadProcessId(window, &process);
      return window != nullptr && process != GetCurrentProcessId();
    }));
    return window;
  }

  // Builds a fresh system desktop on each call. insert_text records the window it chose in slot_.
  Result<InsertOutcome> insert(std::string_view text) {
    const std::unique_ptr<InsertionDesktop> desktop = make_system_insertion_desktop();
    return insert_text(*desktop, slot_, steady_clock(), text);
  }

  // Asked of the control: GetWindowTextW would give its text at creation.
  static std::wstring edit_text(HWND window) {
    const HWND edit = FindWindowExW(window, nullptr, L"Edit", nullptr);
    wchar_t text[4096] = {};
    // 4096 is the buffer size in characters, terminator included. The result is the count copied,
    // without the terminator.
    const LRESULT length = SendMessageW(edit, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text));
    return std::wstring(text, static_cast<std::size_t>(length));
  }

  test::TempFolder folder_{L"insertion"};
  std::optional<test::ForeignProgram> program_;
  TargetWindowSlot slot_;
};

TEST_F(Insertion, EditControlsGetThePasteOrTheRepairAndTheClipboardComesBack) {
  const struct {
    const char* name;
    std::string target;
    std::wstring expected_text;
    bool typed;
  } cases[] = {
      {"pasted", "edit Dear team, ", L"Dear team, see you at 5", false},
      {"a control that ignores WM_PASTE is repaired with EM_REPLACESEL",
       "edit-no-paste Dear team, ", L"Dear team, see you at 5", true},
      // The count check: the text was there before, so finding it proves nothing alone.
      {"the text already present", "edit see you at 5", L"see you at 5see you at 5", false},
      {"the text already present and WM_PASTE ignored", "edit-no-paste see you at 5",
       L"see you at 5see you at 5", true},
  };
  // Each case puts the user's text on the clipboard first so it can check that the text comes
  // back. Each case also ends its program, so the next case's window comes to the front.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Clipboard::put_text(L"what the user copied");
    const HWND window = show({c.target});

    const Result<InsertOutcome> outcome = insert("see you at 5");
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    // Only the cases whose control ignores WM_PASTE expect typed, meaning the text went in by the
    // EM_REPLACESEL repair.
    EXPECT_EQ(outcome->typed, c.typed);
    EXPECT_TRUE(outcome->verified);
    EXPECT_EQ(edit_text(window), c.expected_text);
    EXPECT_EQ(Clipboard::text(), L"what the user copied");
    // The slot holds the target's window handle as an integer.
    EXPECT_EQ(slot_.get(), reinterpret_cast<std::uintptr_t>(window));
    program_.reset();
  }
}

TEST_F(Insertion, AProgramThatPastesReadsTheDelayedClipboardAndThePreviousTextReturns) {
  // The earlier text has a non-ASCII letter, so its return checks the full UTF-16 text and not
  // just ASCII.
  Clipboard::put_text(L"earlier \u00DCbersicht");
  const HWND window = show({"keys-pasting"});

  const Result<InsertOutcome> outcome = insert("Grüße aus Köln");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  // The window read the paste and it was confirmed, so nothing was typed.
  EXPECT_FALSE(outcome->typed);
  EXPECT_TRUE(outcome->verified);
  EXPECT_EQ(text_of(window), L"typed:Grüße aus Köln");
  EXPECT_EQ(Clipboard::text(), L"earlier \u00DCbersicht");
}

TEST_F(Insertion, AProgramThatNeverReadsTheClipboardGetsTheTextTyped) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"plain text", "typed, not pasted"},
      // Outside the Basic Multilingual Plane: typed as a pair of UTF-16 units, in order.
      {"a surrogate pair", "clef \xF0\x9D\x84\x9E and \xF0\x9F\x8E\x99 mic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The clipboard starts empty, and the "keys" window never reads it, so the text can only
    // arrive by typing.
    Clipboard::empty();
    const HWND window = show({"keys"});

    const Result<InsertOutcome> outcome = insert(c.text);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_TRUE(outcome->typed);
    EXPECT_FALSE(outcome->verified);
    const std::wstring expected = L"typed:" + utf8_to_wide(c.text);
    // Typed keys arrive after insert returns, so the title is polled.
    EXPECT_TRUE(test::eventually([&] { return text_of(window) == expected; }))
        << wide_to_utf8(text_of(window));
    // The clipboard was empty and is empty again.
    EXPECT_EQ(Clipboard::text(), std::nullopt);
    program_.reset();
  }
}

TEST_F(Insertion, AnImageOnTheClipboardIsLeftAloneAndTheTextTyped) {
  Clipboard::put_image();
  const HWND window = show({"keys-pasting"});

  const Result<InsertOutcome> outcome = insert("no paste over a picture");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_TRUE(outcome->typed);
  EXPECT_TRUE(test::eventually([&] { return text_of(window) == L"typed:no paste over a picture"; }))
      << wide_to_utf8(text_of(window));
  // The picture is still there and no text sits beside it, so nothing was pasted over it.
  EXPECT_TRUE(Clipboard::holds(CF_DIB));
  EXPECT_FALSE(Clipboard::holds(CF_UNICODETEXT));
}

TEST(CopyText, PutsTheTextOnTheClipboardForOtherPrograms) {
  // U+2013 is one UTF-16 unit and the last character is a surrogate pair, so both kinds are
  // converted.
  ASSERT_TRUE(write_system_clipboard("copied \u2013 \xF0\x9F\x8E\x99").ok());
  EXPECT_EQ(Clipboard::text(), L"copied \u2013 \U0001F399");
  // Clipboard::text() above has already read the data, so even a zero wait is expected to report
  // it taken.
  EXPECT_TRUE(wait_until_clipboard_taken(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace wisp
