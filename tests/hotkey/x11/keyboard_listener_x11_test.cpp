// The X11 keyboard listener against a private Xvfb: keys pressed on the Xvfb keyboard device
// are physical, keys sent through XTEST are injected, and our own window shows what reached
// the focused application.
#include "hotkey/keyboard_listener.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hotkey/x11_key_map.h"
#include "desktop/x_display_x11.h"
#include "support/eventually.h"
#include "x11_test_desktop.h"

#include <X11/keysym.h>

namespace wisp {
namespace {

using enum HotkeyEvent;
using test::ReceivedKey;
using testing::ElementsAre;

Hotkey modifier_chord(bool ctrl, bool alt, bool shift, bool win) {
  return Hotkey{.ctrl = ctrl, .alt = alt, .shift = shift, .win = win};
}

class X11Listener : public testing::Test {
 protected:
  void start(Hotkey dictation = default_hotkey(), Hotkey paste = default_paste_hotkey()) {
    controls = std::make_shared<ListenerControls>(std::move(dictation), std::move(paste));
    listener = start_keyboard_listener({channel, controls, status});
    ASSERT_TRUE(statuses.wait_for([](const ListenerStatus& s) { return s.running; }))
        << status->get().error.value_or("");
  }

  // Waits until the listener's grabs follow the latest hotkeys.
  bool hotkeys_applied() {
    const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
    while (controls->applied_version() != controls->hotkeys_version()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  test::TestDesktop desktop;
  std::shared_ptr<ListenerStatusSlot> status = std::make_shared<ListenerStatusSlot>();
  test::StatusCollector statuses{*status};
  std::shared_ptr<Channel<HotkeyEvent>> channel = std::make_shared<Channel<HotkeyEvent>>();
  test::EventCollector events{channel, test::kPatience};
  std::shared_ptr<ListenerControls> controls;
  std::unique_ptr<KeyboardListener> listener;
};

TEST_F(X11Listener, CtrlThenSuperSendsDownAndUpAndTheSuperPressNeverReachesTheWindow) {
  start();
  desktop.press(XK_Control_L);
  desktop.press(XK_Super_L);
  EXPECT_THAT(events.wait_for(1), ElementsAre(Down));
  desktop.release(XK_Super_L);
  desktop.release(XK_Control_L);
  EXPECT_THAT(events.wait_for(2), ElementsAre(Down, Up));
  ASSERT_TRUE(desktop.window_receives({false, XK_Control_L}));
  EXPECT_TRUE(desktop.window_got_press_of(XK_Control_L));
  EXPECT_FALSE(desktop.window_got_press_of(XK_Super_L));
}

TEST_F(X11Listener, PasteChordSendsPasteAgainAndItsKeyNeverReachesTheWindow) {
  start();
  for (KeySym key : {XK_Control_L, XK_Super_L, XK_v}) desktop.press(key);
  for (KeySym key : {XK_v, XK_Super_L, XK_Control_L}) desktop.release(key);
  // Inside the held dictation chord, V ends it; after the paste, the chord held again as V
  // comes up is no press. The dictation chord pressed afresh is the next event.
  desktop.press(XK_Control_L);
  desktop.press(XK_Super_L);
  desktop.release(XK_Super_L);
  desktop.release(XK_Control_L);
  EXPECT_THAT(events.wait_for(5), ElementsAre(Down, Up, PasteAgain, Down, Up));
  ASSERT_TRUE(desktop.window_receives({false, XK_Control_L}));
  EXPECT_FALSE(desktop.window_got_press_of(XK_v));
}

TEST_F(X11Listener, CapsLockAndNumLockDoNotDefeatTheGrab) {
  start();
  for (KeySym lock : {XK_Caps_Lock, XK_Num_Lock}) {
    desktop.press(lock);
    desktop.release(lock);
  }
  desktop.press(XK_Control_L);
  desktop.press(XK_Super_L);
  desktop.release(XK_Super_L);
  desktop.release(XK_Control_L);
  EXPECT_THAT(events.wait_for(2), ElementsAre(Down, Up));
  ASSERT_TRUE(desktop.window_receives({false, XK_Control_L}));
  EXPECT_FALSE(desktop.window_got_press_of(XK_Super_L));
  for (KeySym lock : {XK_Caps_Lock, XK_Num_Lock}) {
    desktop.press(lock);
    desktop.release(lock);
  }
}

TEST_F(X11Listener, InjectedKeysAreIgnoredAndPassedOn) {
  start();
  for (KeySym key : {XK_Control_L, XK_Super_L}) desktop.inject(key, true);
  for (KeySym key : {XK_Super_L, XK_Control_L}) desktop.inject(key, false);
  ASSERT_TRUE(desktop.window_receives({false, XK_Control_L}));
  EXPECT_TRUE(desktop.window_got_press_of(XK_Super_L));
  // Real keys afterwards: their messages are the first and only ones.
  desktop.press(XK_Control_L);
  desktop.press(XK_Super_L);
  desktop.release(XK_Super_L);
  desktop.release(XK_Control_L);
  EXPECT_THAT(events.wait_for(2), ElementsAre(Down, Up));
}

TEST_F(X11Listener, NewHotkeysTakeEffectWithoutARestart) {
  start();
  controls->set_hotkeys(modifier_chord(true, true, false, false), default_paste_hotkey());
  ASSERT_TRUE(hotkeys_applied());
  desktop.press(XK_Control_L);
  desktop.press(XK_Alt_L);
  EXPECT_THAT(events.wait_for(1), ElementsAre(Down));
  desktop.release(XK_Alt_L);
  desktop.press(XK_Super_L);
  desktop.release(XK_Super_L);
  desktop.release(XK_Control_L);
  ASSERT_TRUE(desktop.window_receives({false, XK_Control_L}));
  EXPECT_FALSE(desktop.window_got_press_of(XK_Alt_L));
  EXPECT_TRUE(desktop.window_got_press_of(XK_Super_L));  // Ctrl + Super is no hotkey now
  EXPECT_THAT(events.wait_for(2), ElementsAre(Down, Up));
}

TEST_F(X11Listener, PausedSendsNothingButStillSuppresses) {
  start();
  set_hotkey_capture(*controls, true);
  desktop.press(XK_Control_L);
  desktop.press(XK_Super_L);
  // The grabbed Super press freezes the keyboard until the listener has handled it, so an
  // injected key (which the listener ignores) arriving means the press was handled paused.
  desktop.inject(XK_F9, true);
  desktop.inject(XK_F9, false);
  ASSERT_TRUE(desktop.window_receives({false, XK_F9}));
  set_hotkey_capture(*controls, false);
  desktop.release(XK_Super_L);
  desktop.release(XK_Control_L);
  EXPECT_THAT(events.wait_for(1), ElementsAre(Up));
  ASSERT_TRUE(desktop.window_receives({false, XK_Control_L}));
  EXPECT_FALSE(desktop.window_got_press_of(XK_Super_L));
}

TEST_F(X11Listener, AChordHeldByAnotherProgramIsReportedAndClearedOnceItIsFree) {
  auto other = x11::open_display();
  ASSERT_TRUE(other);
  XGrabKey(other->get(), desktop.keycode(XK_Super_L), ControlMask,
           DefaultRootWindow(other->get()), False, GrabModeAsync, GrabModeAsync);
  XSync(other->get(), False);

  controls = std::make_shared<ListenerControls>(default_hotkey(), default_paste_hotkey());
  listener = start_keyboard_listener({channel, controls, status});
  const auto conflict = statuses.wait_for([](const ListenerStatus& s) { return s.error.has_value(); });
  ASSERT_TRUE(conflict);
  EXPECT_TRUE(conflict->running);  // the keys are still observed
  EXPECT_THAT(*conflict->error, testing::StartsWith("another program holds Ctrl + Win: BadAccess"));

  other.value().reset();
  controls->set_hotkeys(default_hotkey(), default_paste_hotkey());
  EXPECT_TRUE(statuses.wait_for([](const ListenerStatus& s) { return s.running && !s.error; }));
}

// The listener reports its status from its own thread; a sink that fails there (a window
// gone, no memory) must not end the thread, let alone the program.
TEST_F(X11Listener, AStatusSinkThatThrowsDoesNotStopTheListener) {
  status->set_sink([](const ListenerStatus&) { throw std::runtime_error("the window is gone"); });
  controls = std::make_shared<ListenerControls>(default_hotkey(), default_paste_hotkey());
  listener = start_keyboard_listener({channel, controls, status});
  ASSERT_TRUE(test::eventually([&] { return status->get().running; }, test::kPatience));
  controls->set_hotkeys(modifier_chord(true, true, false, false), default_paste_hotkey());
  ASSERT_TRUE(hotkeys_applied());
  desktop.press(XK_Control_L);
  desktop.press(XK_Alt_L);
  desktop.release(XK_Alt_L);
  desktop.release(XK_Control_L);
  EXPECT_THAT(events.wait_for(2), ElementsAre(Down, Up));
  EXPECT_TRUE(status->get().running);
}

// A settings save may change the hotkeys on another thread while the listener is being
// stopped and freed; the change must reach nothing of the listener that is gone.
TEST_F(X11Listener, HotkeyChangesRacingTheListenersEndAreHarmless) {
  for (int round = 0; round < 5; ++round) {
    controls = std::make_shared<ListenerControls>(default_hotkey(), default_paste_hotkey());
    listener = start_keyboard_listener({channel, controls, status});
    ASSERT_TRUE(test::eventually([&] { return status->get().running; }, test::kPatience));
    std::atomic<bool> done{false};
    std::thread saver([&] {
      while (!done.load()) {
        controls->set_hotkeys(default_hotkey(), default_paste_hotkey());
        std::this_thread::yield();
      }
    });
    listener.reset();
    done.store(true);
    saver.join();
    EXPECT_FALSE(status->get().running);
  }
}

TEST_F(X11Listener, NoDisplayIsReported) {
  const std::string display = std::getenv("DISPLAY");
  const struct {
    const char* display;
    const char* wayland;
    const char* error;
  } cases[] = {
      {":65000", nullptr, "no X11 display: cannot open :65000"},
      {nullptr, "wayland-0",
       "no X11 display: this is a Wayland session without X11 access; global hotkeys and "
       "typing into other programs need an X11 session"},
  };
  for (const auto& c : cases) {
    c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
    if (c.wayland) setenv("WAYLAND_DISPLAY", c.wayland, 1);
    auto slot = std::make_shared<ListenerStatusSlot>();
    test::StatusCollector reported(*slot);
    controls = std::make_shared<ListenerControls>(default_hotkey(), default_paste_hotkey());
    auto failing = start_keyboard_listener({channel, controls, slot});
    const auto failed = reported.wait_for([](const ListenerStatus& s) { return s.error.has_value(); });
    failing.reset();
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->running);
    EXPECT_EQ(*failed->error, c.error);
  }
}

TEST(X11KeyMap, KeysMapOntoTheirVirtualKeyCodes) {
  const struct {
    unsigned long keysym;
    unsigned keycode;
    std::uint16_t vk;
  } cases[] = {
      {XK_v, 55, 0x56},           {XK_V, 55, 0x56},
      {XK_ampersand, 10, 0x31},   // the digit row by position, whatever the layout types
      {XK_0, 19, 0x30},           {XK_F12, 96, 0x7B},
      {XK_Super_L, 133, 0x5B},    {XK_Super_R, 134, 0x5C},
      {XK_Control_R, 105, 0xA3},  {XK_ISO_Level3_Shift, 92, 0xA5},
      {XK_Prior, 112, 0x21},      {XK_KP_Enter, 104, 0x0D},
      {XK_KP_0, 90, kFirstUnnamedVk + 90},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vk_for_x11_key(c.keysym, c.keycode), c.vk) << std::hex << c.keysym;
  }
}

}  // namespace
}  // namespace wisp
