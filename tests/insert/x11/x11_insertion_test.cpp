// Insertion, the app context and the foreground query against real windows on a private X
// server with openbox (scripts/with_xvfb.sh --wm): our test window, which pastes on Ctrl+V,
// and xterm, which does not.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "context/focused_app.h"
#include "insert/insert_text.h"
#include "insert/system_insertion.h"
#include "support/eventually.h"
#include "support/run_cli.h"
#include "support/temp_folder.h"

#include "desktop/x_windows_x11.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace wisp {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::TempFolder;

// A child process, ended by its id when the test is done.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool exited() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return true;
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
};

struct CommandResult {
  int exit_code = -1;
  std::string out;
};

CommandResult run(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t count = 0;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, count);
  const int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class X11InsertionTest : public testing::Test {
 protected:
  void SetUp() override {
    auto display = x11::open_display();
    ASSERT_TRUE(display.ok()) << display.error();
    display_ = std::move(*display);
  }

  // Starts the test window and waits until the window manager made it the active window.
  Window open_window(std::vector<std::string> flags = {}) {
    text_file_ = folder_ / ("window" + std::to_string(++windows_));
    std::vector<std::string> args = {WISP_X_TEST_WINDOW, text_file_.string()};
    args.insert(args.end(), flags.begin(), flags.end());
    window_process_ = std::make_unique<Child>(args);
    Window window = None;
    // A window mapped while openbox is still starting is not focused by it: ask for it then.
    const bool ready = eventually(
        [&] {
          const std::string id = TempFolder::read(text_file_.string() + ".ready");
          if (id.empty()) return false;
          window = std::stoul(id);
          if (x11::active_window(display_.get()) == window) return true;
          x11::activate_window(display_.get(), window);
          return false;
        },
        20s);
    EXPECT_TRUE(ready) << "the test window did not become active";
    return window;
  }

  std::string window_text() const { return TempFolder::read(text_file_); }

  bool window_shows(const std::string& expected) {
    return eventually([&] { return window_text() == expected; }, 10s);
  }

  static void set_clipboard(const std::string& text) {
    ASSERT_EQ(
        run("printf %s '" + text + "' | xclip -selection clipboard -i >/dev/null 2>&1").exit_code,
        0);
  }
  static CommandResult clipboard(const std::string& target = "UTF8_STRING") {
    return run("timeout 5 xclip -selection clipboard -o -t " + target + " 2>/dev/null");
  }
  // Leaves the clipboard without any owner, as after a fresh login.
  void empty_clipboard() {
    Display* display = display_.get();
    const Window holder =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), holder, CurrentTime);
    XDestroyWindow(display, holder);
    XSync(display, False);
  }
  Window clipboard_owner() {
    return XGetSelectionOwner(display_.get(), XInternAtom(display_.get(), "CLIPBOARD", False));
  }

  Result<InsertOutcome> insert(std::string_view text) { return inserter_.insert_text(text); }

  TempFolder folder_;
  x11::DisplayPtr display_;
  DesktopInserter inserter_{&make_system_insertion_desktop};
  std::filesystem::path text_file_;
  std::unique_ptr<Child> window_process_;
  int windows_ = 0;
};

// A clipboard manager as KDE and XFCE run one: whenever CLIPBOARD changes owner it reads the
// new text at once, on a connection of its own.
class ClipboardManager {
 public:
  ClipboardManager() : thread_([this] { run(); }) {}
  ~ClipboardManager() {
    stop_ = true;
    thread_.join();
  }
  int reads() const { return reads_; }

 private:
  void run() {
    auto opened = x11::open_display();
    if (!opened) return;
    Display* display = opened->get();
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "MANAGER_COPY", False);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Window last_owner = XGetSelectionOwner(display, clipboard);
    while (!stop_) {
      const Window owner = XGetSelectionOwner(display, clipboard);
      if (owner != None && owner != last_owner) {
        XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
        XFlush(display);
        XEvent event;
        const auto limit = std::chrono::steady_clock::now() + 2s;
        bool answered = false;
        while (!(answered = XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) &&
               std::chrono::steady_clock::now() < limit) {
          std::this_thread::sleep_for(1ms);
        }
        if (answered && event.xselection.property != None) ++reads_;
      }
      last_owner = owner;
      std::this_thread::sleep_for(1ms);
    }
    XDestroyWindow(display, window);
  }

  std::atomic<bool> stop_{false};
  std::atomic<int> reads_{0};
  std::thread thread_;
};

void expect_outcome(const Result<InsertOutcome>& result, bool typed, bool verified) {
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->typed, typed);
  EXPECT_EQ(result->verified, verified);
}

TEST_F(X11InsertionTest, VerifiedPasteGivesThePreviousClipboardBack) {
  set_clipboard("words copied earlier");
  const Window window = open_window();
  expect_outcome(insert("  hello from wisp\n"), false, true);
  EXPECT_TRUE(window_shows("hello from wisp")) << window_text();
  EXPECT_EQ(target_window_slot().get(), window);
  const CommandResult previous = clipboard();
  EXPECT_EQ(previous.exit_code, 0);
  EXPECT_EQ(previous.out, "words copied earlier");
}

// The text lands while the user still holds the hotkey's modifiers (a hands-free take ends on
// a press): they come up first, and the paste arrives as Ctrl+V, not Ctrl+Win+V.
TEST_F(X11InsertionTest, HeldModifiersComeUpBeforeThePaste) {
  open_window();
  Display* display = display_.get();
  const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
  const KeyCode super = XKeysymToKeycode(display, XK_Super_L);
  XTestFakeKeyEvent(display, control, True, CurrentTime);
  XTestFakeKeyEvent(display, super, True, CurrentTime);
  XSync(display, False);

  expect_outcome(insert("pasted with the chord held"), false, true);
  EXPECT_TRUE(window_shows("pasted with the chord held")) << window_text();
  EXPECT_EQ(TempFolder::read(text_file_.string() + ".pastes"), "Control\n");
  char keys[32];
  XQueryKeymap(display, keys);
  EXPECT_FALSE(keys[control / 8] & (1 << (control % 8)));
  EXPECT_FALSE(keys[super / 8] & (1 << (super % 8)));
}

// The manager reads our text on a connection of its own, moments after we take the clipboard
// and so before or just after the keys: that read is not the paste. The program that pastes
// still gets the new text (not the restored one), and the one that ignores Ctrl+V gets it
// typed.
TEST_F(X11InsertionTest, ClipboardManagerReadIsNotThePaste) {
  set_clipboard("words copied earlier");
  ClipboardManager manager;
  open_window();
  expect_outcome(insert("pasted past a manager"), false, true);
  EXPECT_TRUE(window_shows("pasted past a manager")) << window_text();
  // We keep the clipboard (with its old text back), so the manager reads it sooner or later:
  // on a busy machine its read may come only after the paste.
  EXPECT_TRUE(eventually([&] { return manager.reads() >= 1; }));

  open_window({"--ignore-paste"});
  expect_outcome(insert("typed past a manager"), true, false);
  EXPECT_TRUE(window_shows("typed past a manager")) << window_text();
  EXPECT_EQ(clipboard().out, "words copied earlier");
}

// A text large enough to be sent in pieces (INCR) is read to its end and put back after the
// paste: neither emptied nor left to an owner waiting in mid-transfer.
TEST_F(X11InsertionTest, LargeClipboardIsReadInPiecesAndPutBack) {
  std::string large(2 << 20, 'x');
  large.back() = 'y';
  const auto file = folder_.write("large.txt", large);
  ASSERT_EQ(run("xclip -selection clipboard -i " + file.string() + " >/dev/null 2>&1").exit_code,
            0);
  open_window();
  expect_outcome(insert("beside a large clipboard"), false, true);
  EXPECT_TRUE(window_shows("beside a large clipboard")) << window_text();
  const std::string after = clipboard().out;
  EXPECT_EQ(after.size(), large.size());
  EXPECT_TRUE(after == large) << "the large text came back changed";
}

TEST_F(X11InsertionTest, EmptyClipboardStaysEmpty) {
  empty_clipboard();
  open_window();
  expect_outcome(insert("nothing was copied"), false, true);
  EXPECT_TRUE(window_shows("nothing was copied")) << window_text();
  EXPECT_EQ(clipboard_owner(), static_cast<Window>(None));
}

TEST_F(X11InsertionTest, ImageOnTheClipboardIsUntouchedAndTheTextTyped) {
  const std::string png("\x89PNG\r\n\x1a\n-not-really-an-image-", 29);
  const auto image = folder_.write("picture.png", png);
  ASSERT_EQ(run("xclip -selection clipboard -t image/png -i " + image.string() + " >/dev/null 2>&1")
                .exit_code,
            0);
  open_window();
  expect_outcome(insert("typed next to a picture"), true, false);
  EXPECT_TRUE(window_shows("typed next to a picture")) << window_text();
  const CommandResult kept = clipboard("image/png");
  EXPECT_EQ(kept.exit_code, 0);
  EXPECT_EQ(kept.out, png);
}

TEST_F(X11InsertionTest, UnicodeArrivesIntactByPasteAndByTyping) {
  const std::string text = "é ß 😀 漢字, Ünïcödé Straße — ½ € ✓ 𝄞\tend";
  set_clipboard("before");
  open_window();
  expect_outcome(insert(text), false, true);
  EXPECT_TRUE(window_shows(text)) << window_text();

  open_window({"--ignore-paste"});
  expect_outcome(insert(text), true, false);
  EXPECT_TRUE(window_shows(text)) << window_text();
  EXPECT_EQ(clipboard().out, "before");
}

TEST_F(X11InsertionTest, CapsLockDoesNotChangeTypedText) {
  open_window({"--ignore-paste"});
  ASSERT_EQ(run("xdotool key Caps_Lock").exit_code, 0);
  expect_outcome(insert("Mixed Case abc XYZ"), true, false);
  EXPECT_TRUE(window_shows("Mixed Case abc XYZ")) << window_text();
  unsigned int state = 0;
  XkbGetIndicatorState(display_.get(), XkbUseCoreKbd, &state);
  EXPECT_TRUE(state & 1) << "Caps Lock is on again afterwards";
  (void)run("xdotool key Caps_Lock");
}

TEST_F(X11InsertionTest, XtermIgnoresCtrlVAndGetsTheTextTyped) {
  set_clipboard("kept safe");
  const auto received = folder_ / "xterm-received";
  Child xterm({"xterm", "-title", "wisp-xterm", "-e", "sh", "-c",
               "stty raw -echo; exec cat > '" + received.string() + "'"});
  ASSERT_TRUE(eventually(
      [&] {
        const auto active = x11::active_window(display_.get());
        return active && x11::window_title(display_.get(), *active) == "wisp-xterm" &&
               std::filesystem::exists(received);
      },
      20s))
      << "xterm did not start";

  const FocusedApp focused = read_focused_app();
  EXPECT_EQ(std::filesystem::path(focused.process_path).filename(), "xterm");
  EXPECT_EQ(focused.title, "wisp-xterm");
  EXPECT_EQ(classify_focused_app(focused), AppClass::Verbatim);

  const auto start = std::chrono::steady_clock::now();
  expect_outcome(insert("typed into a terminal"), true, false);
  EXPECT_GE(std::chrono::steady_clock::now() - start, kOwnerAnswerLimit);
  EXPECT_TRUE(eventually(
      [&] { return TempFolder::read(received).find("typed into a terminal") != std::string::npos; },
      10s))
      << TempFolder::read(received);
  EXPECT_EQ(clipboard().out, "kept safe");
}

TEST_F(X11InsertionTest, WindowThatVanishesMidInsertionEndsCleanly) {
  const Window window = open_window({"--vanish-on-paste"});
  expect_outcome(insert("into a closing window"), true, false);
  EXPECT_TRUE(eventually([&] { return window_process_->exited(); }));
  EXPECT_FALSE(x11::window_exists(display_.get(), window));
  // The remembered window is gone; the next insertion does not reach for it.
  EXPECT_EQ(target_window_slot().get(), window);
  const auto again = insert("once more");
  EXPECT_TRUE(again.ok()) << again.error();
}

TEST_F(X11InsertionTest, ForegroundAndContextOfTheTestWindow) {
  const Window window = open_window({"--title", "Inbox (2) - Gmail"});
  EXPECT_EQ(make_system_foreground_query()->foreground_window_of_other_process(), window);
  const FocusedApp focused = read_focused_app();
  EXPECT_EQ(focused.process_path, std::filesystem::canonical(WISP_X_TEST_WINDOW).string());
  EXPECT_EQ(focused.title, "Inbox (2) - Gmail");
  EXPECT_EQ(make_system_app_context()->capture_app_context(), AppClass::Plain);
}

TEST_F(X11InsertionTest, CopyTextIsServedUntilAnotherProgramTakesIt) {
  ASSERT_TRUE(write_system_clipboard("copied by wisp ✓").ok());
  EXPECT_EQ(clipboard().out, "copied by wisp ✓");
  EXPECT_EQ(clipboard("STRING").out, "copied by wisp ?");
  EXPECT_FALSE(wait_until_clipboard_taken(10ms));
  set_clipboard("someone else");
  EXPECT_TRUE(wait_until_clipboard_taken(5s));
}

// The command-line face of the same pieces.
TEST_F(X11InsertionTest, CliInsertPrintsTheOutcome) {
  empty_clipboard();
  open_window({"--title", "Team chat"});
  const auto context = test::run_cli({"context"});
  EXPECT_EQ(context.exit_code, 0);
  EXPECT_EQ(context.out,
            "{\"class\":\"plain\",\"process\":\"wisp_x_test_window\",\"title\":\"Team chat\"}\n");

  const auto pasted = test::run_cli({"insert", "pasted by the command line"});
  EXPECT_EQ(pasted.exit_code, 0) << pasted.err;
  EXPECT_EQ(pasted.out, "{\"typed\":false,\"verified\":true}\n");
  EXPECT_TRUE(window_shows("pasted by the command line")) << window_text();

  open_window({"--ignore-paste"});
  const auto typed = test::run_cli({"insert"}, "typed from standard input\n");
  EXPECT_EQ(typed.exit_code, 0) << typed.err;
  EXPECT_EQ(typed.out, "{\"typed\":true,\"verified\":false}\n");
  EXPECT_NE(typed.err.find("(the focused app did not read the clipboard); typing the transcript"),
            std::string::npos)
      << typed.err;
  EXPECT_TRUE(window_shows("typed from standard input")) << window_text();

  const auto blank = test::run_cli({"insert", " \t "});
  EXPECT_EQ(blank.exit_code, 1);
  EXPECT_EQ(blank.err, "nothing to insert\n");
}

TEST_F(X11InsertionTest, CliCopyServesUntilAnotherProgramCopies) {
  Child copy({WISP_CLI_PATH_FOR_TESTS, "copy", "from wisp-cli copy"});
  EXPECT_TRUE(eventually([] { return clipboard().out == "from wisp-cli copy"; }, 10s));
  EXPECT_FALSE(copy.exited());
  set_clipboard("another program");
  EXPECT_TRUE(eventually([&] { return copy.exited(); }, 10s));

  Child timed({WISP_CLI_PATH_FOR_TESTS, "copy", "--for", "1", "briefly"});
  EXPECT_TRUE(eventually([&] { return timed.exited(); }, 20s));
}

// A selection server whose X connection is lost stops serving and says so, rather than
// leaving its callers waiting for ever: the copy command, waiting for the clipboard to be
// taken, ends.
TEST_F(X11InsertionTest, LostSelectionServerConnectionReleasesItsCallers) {
  Child copy({WISP_CLI_PATH_FOR_TESTS, "copy", "served until the connection goes"});
  ASSERT_TRUE(
      eventually([] { return clipboard().out == "served until the connection goes"; }, 10s));
  XKillClient(display_.get(), clipboard_owner());
  XSync(display_.get(), False);
  EXPECT_TRUE(eventually([&] { return copy.exited(); }, 10s));
}

}  // namespace
}  // namespace wisp
