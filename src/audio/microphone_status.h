// The microphone status shown by the settings window (the `get_mic_status` answer and the
// `mic-status` event) and the microphone list (the `list_microphones` answer), with their
// JSON forms. Each call enumerates the devices itself; nothing is cached.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/audio_backend.h"
#include "audio/microphone_list.h"
#include "base/result.h"

namespace wisp {

struct MicrophoneStatus {
  std::optional<std::string> preference;   // trimmed; none when absent or blank
  std::optional<std::string> active_name;  // the device the choice picks
  bool using_fallback = false;
  std::optional<std::string> message;  // one line for the user
  std::vector<MicrophoneEntry> devices;

  bool operator==(const MicrophoneStatus&) const = default;
};

MicrophoneStatus microphone_status(AudioBackend& backend,
                                   const std::optional<std::string>& preference);

// Keys in order: name, isDefault.
nlohmann::ordered_json microphone_entry_json(const MicrophoneEntry& entry);
nlohmann::ordered_json microphone_list_json(const std::vector<MicrophoneEntry>& devices);
// Keys in order: preference, activeName, usingFallback, message, devices.
nlohmann::ordered_json microphone_status_json(const MicrophoneStatus& status);

// The `list_microphones` answer: the list as JSON, or "couldn't list microphones".
Result<nlohmann::ordered_json> list_microphones_json(AudioBackend& backend);

}  // namespace wisp
