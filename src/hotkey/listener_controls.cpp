#include "hotkey/listener_controls.h"

#include <utility>

namespace wisp {

ListenerControls::ListenerControls(Hotkey dictation, Hotkey paste)
    : dictation_(std::move(dictation)), paste_(std::move(paste)) {}

void ListenerControls::set_hotkeys(Hotkey dictation, Hotkey paste) {
  {
    std::unique_lock lock(hotkeys_mutex_);
    dictation_ = std::move(dictation);
    paste_ = std::move(paste);
    version_.fetch_add(1);
  }
  // Called under its lock, so that replacing the callback waits for a call in flight: a
  // listener that clears it on its way out is never called back once it is gone.
  std::lock_guard lock(callback_mutex_);
  if (on_change_) on_change_();
}

Hotkey ListenerControls::dictation_hotkey() const {
  std::shared_lock lock(hotkeys_mutex_);
  return dictation_;
}

Hotkey ListenerControls::paste_hotkey() const {
  std::shared_lock lock(hotkeys_mutex_);
  return paste_;
}

ChordSettings ListenerControls::snapshot() const {
  ChordSettings settings;
  {
    std::shared_lock lock(hotkeys_mutex_);
    settings.dictation = dictation_;
    settings.paste = paste_;
  }
  settings.paused = paused_.load();
  return settings;
}

void ListenerControls::set_change_callback(std::function<void()> callback) {
  std::lock_guard lock(callback_mutex_);
  on_change_ = std::move(callback);
}

void set_hotkey_capture(ListenerControls& controls, bool paused) { controls.set_paused(paused); }

}  // namespace wisp
