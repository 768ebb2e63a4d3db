// Everything the user can configure; a default-made Settings holds the defaults. The members
// are declared in the order of their JSON keys, which is also the order they are written in.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hotkey/hotkey.h"

namespace wisp {

struct Settings {
  Hotkey hotkey = default_hotkey();                      // "hotkey"
  std::optional<std::string> microphone = std::nullopt;  // "microphone"; none: system default
  std::string model = "whisper-large-v3-turbo";          // "model"
  bool cleanup_enabled = true;                           // "cleanupEnabled"
  std::string language = "auto";                         // "language"
  std::vector<std::string> dictionary = {};              // "dictionary"
  bool launch_at_startup = false;                        // "launchAtStartup"
  bool history_enabled = true;                           // "historyEnabled"
  Hotkey paste_hotkey = default_paste_hotkey();          // "pasteHotkey"
  std::string offline_model = "base.en";                 // "offlineModel"
  std::string output = "english";                        // "output"
  bool verbatim = false;                                 // "verbatim"
  std::string cleanup_model = "openai/gpt-oss-20b";      // "cleanupModel"

  bool operator==(const Settings&) const = default;
};

}  // namespace wisp
