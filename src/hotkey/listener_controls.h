// What other threads may change in a running keyboard listener: the two hotkeys (replaced by
// a settings save, used from the next key event on) and the pause that the settings window
// sets while it records a new chord. Thread-safe; reading never waits on a writer for long.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>

#include "hotkey/chord_matcher.h"
#include "hotkey/hotkey.h"

namespace wisp {

class ListenerControls {
 public:
  ListenerControls(Hotkey dictation, Hotkey paste);

  // Both at once, so that no event sees one new and one old hotkey.
  void set_hotkeys(Hotkey dictation, Hotkey paste);
  Hotkey dictation_hotkey() const;
  Hotkey paste_hotkey() const;

  void set_paused(bool paused) { paused_.store(paused); }
  bool paused() const { return paused_.load(); }

  // Copies of both hotkeys and the pause, for one event.
  ChordSettings snapshot() const;

  // A listener whose set-up depends on the hotkeys (the X11 key grabs) is told of every
  // change. Called on the thread that changed them, under a lock: it must not block, nor
  // change the hotkeys or the callback. Once this returns, the callback it replaced is no
  // longer running and is never called again.
  void set_change_callback(std::function<void()> callback);

  // Counts hotkey changes. Such a listener records the count whose hotkeys it has put in
  // force, so a caller can tell when a change is fully applied (the grabs are in place).
  std::uint64_t hotkeys_version() const { return version_.load(); }
  void mark_applied(std::uint64_t version) { applied_.store(version); }
  std::uint64_t applied_version() const { return applied_.load(); }

 private:
  mutable std::shared_mutex hotkeys_mutex_;
  Hotkey dictation_;
  Hotkey paste_;
  std::atomic<bool> paused_{false};
  std::atomic<std::uint64_t> version_{0};
  std::atomic<std::uint64_t> applied_{0};
  std::mutex callback_mutex_;
  std::function<void()> on_change_;
};

// The `set_hotkey_capture` command: pauses (or resumes) the hotkey messages while the settings
// window records a chord. Completing keys are still suppressed while paused.
void set_hotkey_capture(ListenerControls& controls, bool paused);

}  // namespace wisp
