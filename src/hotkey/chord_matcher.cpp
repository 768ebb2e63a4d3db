/*
 * Decides, one key event at a time, whether the key reaches the applications and which hotkey
 * messages follow. handle updates the held set and rebuilds a ChordState from it with
 * chord_state_of. On a fresh press it uses completes_chord to pick the key to suppress. It then
 * compares chord_held before and after the event to emit Down, Up and PasteAgain. The suppressed
 * set makes a key's repeats and its release share the fate of its first press.
 */
#include "hotkey/chord_matcher.h"

#include "hotkey/key_token.h"

namespace wisp {

bool ChordState::modifiers_equal(const Hotkey& hotkey) const {
  return ctrl == hotkey.ctrl && alt == hotkey.alt && shift == hotkey.shift && win == hotkey.win;
}

// Left and right variants set the same modifier flag; other keys are kept by name, so two held
// keys with the same name count once.
ChordState chord_state_of(const std::set<std::uint16_t>& held_keys) {
  ChordState state;
  for (const std::uint16_t vk : held_keys) {
    KeyToken token = key_token_for_vk(vk);
    if (!token.modifier) {
      state.key_names.insert(std::move(token.key));
      continue;
    }
    switch (*token.modifier) {
      case Modifier::Ctrl:
        state.ctrl = true;
        break;
      case Modifier::Alt:
        state.alt = true;
        break;
      case Modifier::Shift:
        state.shift = true;
        break;
      case Modifier::Win:
        state.win = true;
        break;
    }
  }
  return state;
}

bool chord_held(const ChordState& state, const Hotkey& hotkey) {
  if (!state.modifiers_equal(hotkey)) return false;
  // A modifier-only hotkey is held only while no other key is, so Ctrl + Win + A does not hold
  // Ctrl + Win.
  if (!hotkey.key) return state.key_names.empty();
  return state.key_names.size() == 1 && *state.key_names.begin() == *hotkey.key;
}

bool completes_chord(std::uint16_t vk, const ChordState& state, const Hotkey& hotkey) {
  const KeyToken token = key_token_for_vk(vk);
  // The pressed key must belong to the hotkey: one of its modifiers, or its trigger key.
  if (token.modifier && !requires_modifier(hotkey, *token.modifier)) return false;
  if (!token.modifier && (!hotkey.key || *hotkey.key != token.key)) return false;
  if (!state.modifiers_equal(hotkey)) return false;
  // For a modifier-only hotkey the last modifier pressed completes it; for a keyed hotkey only its
  // trigger key does, and only with no other key held.
  if (!hotkey.key) return token.modifier && state.key_names.empty();
  return !token.modifier && state.key_names.size() == 1;
}

KeyDecision ChordMatcher::handle(const KeyEvent& event, const ChordSettings& settings) {
  KeyDecision decision;
  // Injected events leave the state untouched and pass through, so an injected guard key is never
  // counted as held.
  if (event.injected) return decision;

  const bool down = event.direction == KeyDirection::Down;
  bool repeat = false;
  if (down) {
    // A Down for a key already held is an auto-repeat; it is suppressed only if its first press
    // was.
    repeat = !held_.insert(event.vk).second;
  } else {
    held_.erase(event.vk);
  }
  const ChordState state = chord_state_of(held_);

  if (down) {
    if (repeat) {
      decision.suppress = suppressed_.contains(event.vk);
    } else if (completes_chord(event.vk, state, settings.dictation) ||
               completes_chord(event.vk, state, settings.paste)) {
      suppressed_.insert(event.vk);
      decision.suppress = true;
    }
  } else {
    // A release is suppressed exactly when its press was, and that clears the record.
    decision.suppress = suppressed_.erase(event.vk) > 0;
    const KeyToken token = key_token_for_vk(event.vk);
    decision.guard_win_release = dictation_held_ && settings.dictation.win &&
                                 token.modifier == Modifier::Win;
  }

  const bool dictation_now = chord_held(state, settings.dictation);
  if (!settings.paused) {
    // Edges come from the held state before and after this event. While paused no message is sent,
    // but the state is still tracked, so resuming mid-chord sends no Down for the chord already
    // held.
    if (!dictation_held_ && dictation_now && !paste_latched_) {
      decision.add(HotkeyEvent::Down);
      down_sent_ = true;
    }
    // With the default hotkeys, releasing V of Ctrl + Win + V re-enters Ctrl + Win. paste_latched_
    // blocks that Down, and the Up goes out only if a Down went out earlier.
    if (dictation_held_ && !dictation_now && (!paste_latched_ || down_sent_)) {
      decision.add(HotkeyEvent::Up);
      down_sent_ = false;
    }
  }
  dictation_held_ = dictation_now;

  const bool paste_now = chord_held(state, settings.paste);
  if (!settings.paused && !paste_held_ && paste_now) {
    decision.add(HotkeyEvent::PasteAgain);
    paste_latched_ = true;
  }
  paste_held_ = paste_now;
  // The latch lasts until every key is up, then a fresh Ctrl + Win may send Down again.
  if (held_.empty()) paste_latched_ = false;
  return decision;
}

}  // namespace wisp
