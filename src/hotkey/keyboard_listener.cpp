/*
 * Runs the chord matcher on one key event with a fresh snapshot of the hotkeys and pause, then
 * forwards each resulting message to the controller channel.
 */
#include "hotkey/keyboard_listener.h"

namespace wisp {

KeyDecision handle_key_event(ListenerState& state, const KeyEvent& event) {
  const KeyDecision decision = state.matcher.handle(event, state.controls->snapshot());
  for (std::size_t i = 0; i < decision.event_count; ++i) {
    (void)state.events->send(decision.events[i]);
  }
  return decision;
}

}  // namespace wisp
