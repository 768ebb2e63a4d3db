// The audio library as the microphone list and the warm capture stream see it: input devices
// with the system default, a device's own input format, an input stream in that format with
// data and error callbacks, and device-change notifications. PulseAudio implements it on
// Linux, WASAPI with the MMDevice API on Windows, and a scripted device set in the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace wisp {

// Sample formats a stream can deliver. Only the first five are ever opened.
enum class SampleFormat { F32, F64, I16, I32, U16, Other };

struct InputFormat {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  SampleFormat format = SampleFormat::F32;
  // The library's own name of the format ("f32", "s24le", …), for messages.
  std::string format_name;
};

// How promptly a stream hands over what it recorded. Live: every few milliseconds, for a take
// or a level meter that someone watches. Idle: in batches about ten times a second, so that a
// stream nobody is listening to costs few wake-ups. The samples are the same either way; a
// change of pace loses, repeats or reorders none, and what the system still holds at a change
// to Live arrives at once, before anything recorded later.
enum class StreamPace { Live, Idle };

// An open input stream; destroying it closes the stream and guarantees that no callback runs
// afterwards.
class AudioStream {
 public:
  virtual ~AudioStream() = default;
  // Starts delivering samples. The failure is the library's error text.
  virtual Status start() = 0;
  // A stream starts Live. Never blocks on the device or the sound server; a stream that has
  // failed ignores it (its error callback has the news).
  virtual void set_pace(StreamPace pace) = 0;
};

// `data` holds `samples` interleaved samples in the stream's format. Called on the library's
// thread; must not call back into the backend.
using SampleCallback = std::function<void(const void* data, std::size_t samples)>;
// The library's description of a stream failure (the device went away, the server died).
using StreamErrorCallback = std::function<void(const std::string& error)>;

enum class DeviceEvent {
  Changed,         // a device was added, removed or changed state
  DefaultChanged,  // the default capture device changed
};
// Called on a system thread; must only record the event (set a flag), never block.
using DeviceEventCallback = std::function<void(DeviceEvent)>;

// Ends the notifications when destroyed.
class DeviceSubscription {
 public:
  virtual ~DeviceSubscription() = default;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  // Every input device in the system's order (outputs' monitors excluded). A name that
  // cannot be read is none. The failure is the library's error text.
  virtual Result<std::vector<std::optional<std::string>>> input_device_names() = 0;

  // The name of the system's default input device; none when there is no default or its
  // name cannot be read.
  virtual std::optional<std::string> default_input_name() = 0;

  // The device's own format. `device_name` is a name exactly as listed.
  virtual Result<InputFormat> default_input_format(const std::string& device_name) = 0;

  // A stream in `format` (the device's own) on the named device, not yet started. Failures
  // are the library's error text.
  virtual Result<std::unique_ptr<AudioStream>> build_input_stream(
      const std::string& device_name, const InputFormat& format, SampleCallback on_samples,
      StreamErrorCallback on_error) = 0;

  // Device notifications until the subscription is destroyed; may be called more than once
  // (the microphone watcher and the capture stream each subscribe). The failure is the
  // operating system's error text.
  virtual Result<std::unique_ptr<DeviceSubscription>> subscribe(DeviceEventCallback on_event) = 0;
};

}  // namespace wisp
