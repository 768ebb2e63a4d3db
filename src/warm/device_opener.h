// How the capture stream picks and opens a microphone: the candidates in order (the preferred
// device, the system default, then every other device), opening one by name with the user's
// messages for each way it can fail, and the line that describes the device that opened.
// Called only from the capture stream's device thread; never under the capture lock.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/audio_backend.h"
#include "audio/microphone_list.h"
#include "base/result.h"

namespace wisp {

// The callbacks for a stream about to be built in `format`; called once per device tried.
using StreamCallbacksFactory =
    std::function<std::pair<SampleCallback, StreamErrorCallback>(const InputFormat& format)>;

struct OpenedMicrophone {
  std::unique_ptr<AudioStream> stream;  // started
  std::string name;                     // as listed
  InputFormat format;
  std::vector<MicrophoneEntry> devices;  // the listing the choice was made from
};

// The devices to try, without duplicates: the preferred one if it is listed, the default,
// then every device in the listed order.
std::vector<std::string> microphone_candidates(const std::vector<MicrophoneEntry>& devices,
                                               const std::optional<std::string>& preference);

// Opens and starts the device listed under `name` (compared after normalisation) in its own
// format.
Result<OpenedMicrophone> open_microphone(AudioBackend& backend, const std::string& name,
                                         const StreamCallbacksFactory& callbacks);

// The failure of an attempt that found no device at all (it goes to the log).
inline constexpr std::string_view kNoMicrophoneListed = "No microphone is available.";

// Tries the candidates in order; the first that opens wins. Fails with kNoMicrophoneListed
// for no devices, the library's error when listing fails, or "Couldn't open a
// microphone. " followed by every candidate's "name: error".
Result<OpenedMicrophone> open_first_candidate(AudioBackend& backend,
                                              const std::optional<std::string>& preference,
                                              const StreamCallbacksFactory& callbacks);

// What a take that heard nothing tells the user when no stream could be opened: the plea to
// plug a microphone in when there is none, else the attempt's own failure.
std::string take_error_for_failed_open(const std::string& attempt_error);

struct OpenDeviceDescription {
  // The device that opened is not the wanted one (the preferred device when a preference is
  // set, else the system default).
  bool fallback = false;
  // "Jack Mic", "Using Microphone Array. USB Mic isn't available.", "Microphone Array · system
  // default" or "Using USB Mic. The system default didn't open."
  std::string status_line;
};

OpenDeviceDescription describe_open_device(const std::vector<MicrophoneEntry>& devices,
                                           const std::optional<std::string>& preference,
                                           const std::string& opened);

}  // namespace wisp
