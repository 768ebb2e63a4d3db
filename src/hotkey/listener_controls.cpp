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
  std::function<void()> callback;
  {
    std::lock_guard lock(callback_mutex_);
    callback = on_change_;
  }
  if (callback) callback();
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
