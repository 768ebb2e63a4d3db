// The input devices as the settings window and the capture stream see them: one entry per
// distinct name, in the system's order, with exactly one marked as the default whenever the
// list is not empty.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_backend.h"
#include "base/result.h"

namespace wisp {

// Shown for a device whose name cannot be read.
inline constexpr std::string_view kUnreadableMicrophoneName = "Microphone";
// The commands' answer when the devices cannot be enumerated.
inline constexpr std::string_view kCouldNotListMicrophones = "couldn't list microphones";

struct MicrophoneEntry {
  std::string name;
  bool is_default = false;

  bool operator==(const MicrophoneEntry&) const = default;
};

// The name a listed device is shown and chosen by: "Microphone" when it cannot be read, and
// any bytes that are not UTF-8 replaced, so the name always travels as JSON text.
std::string microphone_display_name(const std::optional<std::string>& listed);

// Two devices with exactly the same name appear once (marked default if either is); when no
// device carries the default's name, the first is marked. The failure is the library's error.
Result<std::vector<MicrophoneEntry>> list_microphones(AudioBackend& backend);

// The first entry marked default, else the first entry; none for an empty list.
const MicrophoneEntry* default_microphone(const std::vector<MicrophoneEntry>& devices);

}  // namespace wisp
