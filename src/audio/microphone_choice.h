// Which device to use for the user's preferred microphone: the preferred one when it is
// present, else the system default with a notice. The settings window's status line and the
// capture stream follow the same rule.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/microphone_list.h"
#include "base/result.h"

namespace wisp {

inline constexpr std::string_view kNoMicrophoneAvailable =
    "No microphone is available. Plug one in and try again.";

struct MicrophoneChoice {
  std::string name;  // as listed
  // A preference is set but its device is not present, so the default is used.
  bool fallback = false;
  // "{preference} isn't connected. Using {default}." with a fallback.
  std::optional<std::string> notice;
};

// A preference of none or only white space means the system default. Fails with
// kNoMicrophoneAvailable when `devices` is empty.
Result<MicrophoneChoice> choose_microphone(const std::vector<MicrophoneEntry>& devices,
                                           const std::optional<std::string>& preference);

// The preference trimmed at both ends (inner spacing kept); none when absent or blank.
std::optional<std::string> trimmed_preference(const std::optional<std::string>& preference);

}  // namespace wisp
