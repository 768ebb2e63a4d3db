// The keyboard listener's decisions, free of any platform: fed one key event at a time
// (virtual-key code, down or up, injected or not), it says whether the event reaches the
// applications and which hotkey messages it causes. The Win32 hook and the X11 listener both
// drive it, so every rule about chords lives here.
//
// Not thread-safe: one listener thread owns it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>

#include "hotkey/hotkey.h"
#include "hotkey/hotkey_event.h"

namespace wisp {

enum class KeyDirection { Down, Up };

struct KeyEvent {
  std::uint16_t vk = 0;
  KeyDirection direction = KeyDirection::Down;
  bool injected = false;  // simulated by a program (ours included), never recorded
};

// The hotkeys and the pause as they are when one event is handled.
struct ChordSettings {
  Hotkey dictation;
  Hotkey paste;
  bool paused = false;
};

// What became of one key event.
struct KeyDecision {
  bool suppress = false;
  // Win was released while the Win-including dictation chord was held: the caller
  // injects a harmless key press and release so that the Start menu stays closed.
  bool guard_win_release = false;
  // At most two: Down or Up for the dictation hotkey, then PasteAgain.
  std::array<HotkeyEvent, 2> events = {};
  std::size_t event_count = 0;

  void add(HotkeyEvent event) { events[event_count++] = event; }
};

// The modifiers and other keys held at one moment.
struct ChordState {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool win = false;
  std::set<std::string> key_names;  // distinct names of the held non-modifier keys

  bool modifiers_equal(const Hotkey& hotkey) const;
};

class ChordMatcher {
 public:
  KeyDecision handle(const KeyEvent& event, const ChordSettings& settings);

  const std::set<std::uint16_t>& held_keys() const { return held_; }
  const std::set<std::uint16_t>& suppressed_keys() const { return suppressed_; }
  bool dictation_chord_held() const { return dictation_held_; }
  bool paste_chord_held() const { return paste_held_; }

 private:
  std::set<std::uint16_t> held_;
  std::set<std::uint16_t> suppressed_;
  bool dictation_held_ = false;
  bool paste_held_ = false;
  // Set when the paste chord fires, cleared once no key is held. A paste chord that contains
  // the dictation chord passes through it again on the way up (V released before Ctrl+Win):
  // that is part of the paste, not a press of the dictation hotkey, so no Down is sent, and
  // only a Down already sent gets its Up.
  bool paste_latched_ = false;
  bool down_sent_ = false;  // a Down was sent and its Up not yet
};

ChordState chord_state_of(const std::set<std::uint16_t>& held_keys);

// The hotkey is exactly what is held: the same modifiers, and either no key when it has none
// or exactly its one key.
bool chord_held(const ChordState& state, const Hotkey& hotkey);

// The key press of `vk` is the one that completes the hotkey, given the state after it.
bool completes_chord(std::uint16_t vk, const ChordState& state, const Hotkey& hotkey);

}  // namespace wisp
