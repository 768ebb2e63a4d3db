// The test's side of a private X server: a window of our own that records the keys reaching
// it, "physical" key presses on the Xvfb keyboard device (which the listener must treat as
// real), presses injected through the XTEST device (which it must ignore), and collectors of
// what the listener sends. Every wait has a generous deadline and ends as soon as its
// condition holds, so a loaded machine only makes the tests slower.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/channel.h"
#include "hotkey/hotkey_event.h"
#include "hotkey/listener_status.h"
#include "support/event_collector.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>

namespace wisp::test {

inline constexpr std::chrono::seconds kPatience{20};

struct ReceivedKey {
  bool press = false;
  KeySym keysym = 0;
  bool operator==(const ReceivedKey&) const = default;
};

class TestDesktop {
 public:
  TestDesktop();
  ~TestDesktop();

  Display* display() const { return display_; }
  KeyCode keycode(KeySym keysym) const;

  // The Xvfb keyboard, as if the user pressed the key.
  void press(KeySym keysym);
  void release(KeySym keysym);
  // Through the XTEST device, as a program simulating keys.
  void inject(KeySym keysym, bool press);

  // Waits until the window has received `key`; false after the deadline.
  bool window_receives(ReceivedKey key);
  const std::vector<ReceivedKey>& window_keys() const { return keys_; }
  bool window_got_press_of(KeySym keysym) const;

 private:
  void pump_once(std::chrono::milliseconds limit);

  Display* display_ = nullptr;
  Window window_ = 0;
  XDevice* keyboard_ = nullptr;
  std::vector<ReceivedKey> keys_;
};

// Records every status the listener reports.
class StatusCollector {
 public:
  explicit StatusCollector(ListenerStatusSlot& slot);
  // The first status that satisfies `accept`, waiting for it; none after the deadline.
  std::optional<ListenerStatus> wait_for(const std::function<bool(const ListenerStatus&)>& accept);

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<ListenerStatus> statuses_;
};

}  // namespace wisp::test
