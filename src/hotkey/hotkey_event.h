// What the keyboard listener tells the dictation controller, one message per event.
#pragma once

namespace wisp {

enum class HotkeyEvent {
  Down,        // the dictation hotkey went down
  Up,          // it came up
  PasteAgain,  // the paste-again hotkey went down
};

}  // namespace wisp
