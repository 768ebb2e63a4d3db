/*
 * Tests the X11 connection helpers against a live X server: open_display and its messages when no
 * display can be used, ErrorTrap, which collects protocol errors raised while it is in scope, and
 * borrow_display, which lends a connection that goes back to a pool when the handle ends. The pool
 * tests check that a returned connection is lent again without the events a job left queued, that
 * two threads never hold the same connection, that a keyboard mapping changed while a connection
 * was idle is seen by its next borrower, and that a connection the server closed is not lent
 * again.
 */
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Status, Bool) clash with names in other headers.
#include "desktop/x_display_x11.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

namespace wisp::x11 {
namespace {

TEST(XDisplay, ErrorTrapCatchesTheErrorOfItsOwnRequestOnly) {
  auto display = open_display();
  ASSERT_TRUE(display.ok()) << display.error();
  Display* d = display->get();

  // A window id that was never created: the server answers BadWindow.
  const Window missing = 0x3fffff0;
  {
    ErrorTrap trap(d);
    // XMapWindow only queues the request; the BadWindow error can come back only after the server
    // has processed it.
    XMapWindow(d, missing);
    auto error = trap.sync_and_take();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->error_code, BadWindow);
    EXPECT_NE(error_text(d, *error), "");
    EXPECT_FALSE(trap.sync_and_take().has_value()) << "taken errors are forgotten";
  }
  // Outside a trap the error is reported and ignored: the connection keeps working.
  XMapWindow(d, missing);
  XSync(d, False);
  EXPECT_FALSE(connection_lost(d));
  Window root = DefaultRootWindow(d);
  ErrorTrap trap(d);
  XWindowAttributes attributes;
  // XGetWindowAttributes returns nonzero on success.
  EXPECT_NE(XGetWindowAttributes(d, root, &attributes), 0);
  EXPECT_FALSE(trap.sync_and_take().has_value());
}

TEST(XDisplay, NestedTrapsCatchInTheInnermost) {
  auto display = open_display();
  ASSERT_TRUE(display.ok()) << display.error();
  Display* d = display->get();
  ErrorTrap outer(d);
  {
    ErrorTrap inner(d);
    XUnmapWindow(d, 0x3fffff1);
    // The inner trap takes the error, so the outer one, still in scope, finds nothing once the
    // inner one is gone.
    EXPECT_TRUE(inner.sync_and_take().has_value());
  }
  EXPECT_FALSE(outer.sync_and_take().has_value());
}

TEST(XDisplay, MissingDisplayIsAClearFailure) {
  std::string saved = std::getenv("DISPLAY");
  struct Restore {
    std::string value;
    // The destructor restores DISPLAY and removes WAYLAND_DISPLAY even when an ASSERT ends the
    // test early.
    ~Restore() { setenv("DISPLAY", value.c_str(), 1); unsetenv("WAYLAND_DISPLAY"); }
  } restore{saved};

  unsetenv("DISPLAY");
  auto none = open_display();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "no X11 display: DISPLAY is not set");

  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  auto wayland = open_display();
  ASSERT_FALSE(wayland.ok());
  // With DISPLAY unset and WAYLAND_DISPLAY set, the message names the need for an X11 session.
  EXPECT_NE(wayland.error().find("need an X11 session"), std::string::npos) << wayland.error();

  unsetenv("WAYLAND_DISPLAY");
  // A display number with no server behind it fails at opening, and the message quotes that
  // number.
  setenv("DISPLAY", ":987", 1);
  auto closed = open_display();
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error(), "no X11 display: cannot open :987");
}

// A round trip that only a live connection answers.
bool answers(Display* d) {
  Window focus = 0;
  int revert = 0;
  // XGetInputFocus waits for a reply, so a dead connection shows up in connection_lost afterwards.
  XGetInputFocus(d, &focus, &revert);
  return !connection_lost(d);
}

TEST(LentDisplay, AGivenBackConnectionIsLentAgainWithoutWhatTheJobLeftQueued) {
  Display* first = nullptr;
  {
    auto lent = borrow_display();
    ASSERT_TRUE(lent.ok()) << lent.error();
    first = lent->get();
    // The job leaves an event behind: a window that announces its own property changes.
    const Window window =
        XCreateSimpleWindow(first, DefaultRootWindow(first), 0, 0, 1, 1, 0, 0, 0);
    // Selecting PropertyChangeMask and then changing the window's property makes the server queue
    // a PropertyNotify event for this connection.
    XSelectInput(first, window, PropertyChangeMask);
    XChangeProperty(first, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>("job"), 3);
    XDestroyWindow(first, window);
  }
  auto again = borrow_display();
  ASSERT_TRUE(again.ok()) << again.error();
  // The same pointer shows the connection was reused; XPending of 0 shows the job's queued event
  // was dropped first.
  EXPECT_EQ(again->get(), first);
  EXPECT_EQ(XPending(again->get()), 0);

  // While it is lent, the next job gets a connection of its own.
  auto other = borrow_display();
  ASSERT_TRUE(other.ok()) << other.error();
  EXPECT_NE(other->get(), again->get());
  EXPECT_TRUE(answers(other->get()));
}

TEST(LentDisplay, TwoThreadsBorrowingAtOnceNeverShareAConnection) {
  std::mutex mutex;
  std::set<Display*> in_use;
  std::atomic<int> shared{0};
  std::atomic<int> failed{0};
  // Each thread borrows 200 times and records the lent pointer under the mutex; an insert that
  // finds the pointer already there means both threads hold the same connection.
  auto jobs = [&] {
    for (int round = 0; round < 200; ++round) {
      auto lent = borrow_display();
      if (!lent.ok() || !answers(lent->get())) {
        ++failed;
        continue;
      }
      {
        std::lock_guard lock(mutex);
        if (!in_use.insert(lent->get()).second) ++shared;
      }
      std::this_thread::yield();
      std::lock_guard lock(mutex);
      in_use.erase(lent->get());
    }
  };
  std::thread other(jobs);
  jobs();
  other.join();
  EXPECT_EQ(shared.load(), 0);
  EXPECT_EQ(failed.load(), 0);
}

TEST(LentDisplay, AKeyboardMappingChangedWhileItWasIdleIsSeenByTheNextJob) {
  auto changer = open_display();
  ASSERT_TRUE(changer.ok()) << changer.error();
  Display* c = changer->get();
  int low = 0;
  int high = 0;
  XDisplayKeycodes(c, &low, &high);
  int per_code = 0;
  // Saves every symbol of the highest keycode so the mapping can be put back at the end.
  KeySym* map = XGetKeyboardMapping(c, static_cast<KeyCode>(high), 1, &per_code);
  ASSERT_NE(map, nullptr);
  std::vector<KeySym> saved(map, map + per_code);
  XFree(map);

  const KeySym probe = XK_F35;
  KeyCode before = 0;
  {
    auto lent = borrow_display();
    ASSERT_TRUE(lent.ok()) << lent.error();
    before = XKeysymToKeycode(lent->get(), probe);
  }
  // If the probe already mapped to that keycode, the later check would pass without any change.
  ASSERT_NE(before, high) << "the spare key already types the probe";

  KeySym remapped = probe;
  XChangeKeyboardMapping(c, high, 1, &remapped, 1);
  XSync(c, False);
  // The server tells every client; the idle connection reads it when it is next lent.
  bool seen = false;
  // Up to 50 tries 20 ms apart, about 1 s, because the server's mapping notice reaches the idle
  // connection at an unknown time.
  for (int tries = 0; tries < 50 && !seen; ++tries) {
    auto lent = borrow_display();
    ASSERT_TRUE(lent.ok()) << lent.error();
    seen = XKeysymToKeycode(lent->get(), probe) == high;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(seen);

  // Restores the saved symbols to the highest keycode.
  XChangeKeyboardMapping(c, high, per_code, saved.data(), 1);
  XSync(c, False);
}

TEST(LentDisplay, AConnectionTheServerClosedWhileIdleIsNeverLent) {
  Window marker = 0;
  {
    auto lent = borrow_display();
    ASSERT_TRUE(lent.ok()) << lent.error();
    Display* d = lent->get();
    marker = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  }
  auto killer = open_display();
  ASSERT_TRUE(killer.ok()) << killer.error();
  XKillClient(killer->get(), marker);  // closes the pooled connection that owns the window
  XSync(killer->get(), False);

  // The pool must notice the killed connection and lend one that still answers.
  auto lent = borrow_display();
  ASSERT_TRUE(lent.ok()) << lent.error();
  EXPECT_TRUE(answers(lent->get()));
}

}  // namespace
}  // namespace wisp::x11
