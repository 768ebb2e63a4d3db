// The keyboard listener: a thread ("murmura-hotkey") that watches every key of the desktop,
// turns the two hotkeys into HotkeyEvent messages for the controller, suppresses the key that
// completes a chord, and reports its health through the status slot. One implementation per
// platform: a low-level keyboard hook on Windows, XInput2 raw events and key grabs on X11.
#pragma once

#include <cstdint>
#include <memory>

#include "base/channel.h"
#include "hotkey/chord_matcher.h"
#include "hotkey/hotkey_event.h"
#include "hotkey/listener_controls.h"
#include "hotkey/listener_status.h"

namespace wisp {

struct ListenerSetup {
  std::shared_ptr<Channel<HotkeyEvent>> events;  // to the controller; sends never block
  std::shared_ptr<ListenerControls> controls;
  std::shared_ptr<ListenerStatusSlot> status;
};

// The listener's own state: what one key event needs. The platform layer owns it on the
// listener thread and feeds it every key event.
struct ListenerState {
  std::shared_ptr<Channel<HotkeyEvent>> events;
  std::shared_ptr<ListenerControls> controls;
  ChordMatcher matcher;
};

// Runs the matcher on one event with the current hotkeys and pause, and sends its messages;
// a send to a controller that is gone is dropped. Never blocks.
KeyDecision handle_key_event(ListenerState& state, const KeyEvent& event);

// The running listener thread. The product starts it once and lets it end with the process;
// destroying the handle stops and joins the thread (for tests and `wisp-cli listen`).
class KeyboardListener {
 public:
  virtual ~KeyboardListener() = default;
};

// Starts the thread. A thread that cannot be created, or a listener that cannot start, is
// reported through the status slot; the handle is returned either way.
std::unique_ptr<KeyboardListener> start_keyboard_listener(ListenerSetup setup);

}  // namespace wisp
