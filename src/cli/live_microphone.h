// The warm capture stream on the system's audio, for the commands that record: started with
// a preferred microphone, and ready once a device is open and the one-second ring has filled.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "audio/audio_backend.h"
#include "base/result.h"
#include "warm/capture_stream.h"
#include "warm/warm_command.h"

namespace wisp::cli {

class LiveMicrophone {
 public:
  // Starts the stream and waits until a device is open and has run for a little over a
  // second. Fails when no device opens within kOpenLimit (in the .cpp). Log lines go to the folder's log.
  static Result<std::unique_ptr<LiveMicrophone>> open(const std::filesystem::path& config_folder,
                                                      const std::optional<std::string>& preference);
  ~LiveMicrophone();

  std::shared_ptr<WarmChannel> channel() const { return channel_; }
  std::shared_ptr<Meter> meter() const { return meter_; }
  CaptureDeviceStatus device_status() const { return stream_->device_status(); }

 private:
  LiveMicrophone() = default;
  std::unique_ptr<AudioBackend> backend_;
  std::shared_ptr<WarmChannel> channel_ = std::make_shared<WarmChannel>();
  std::shared_ptr<Meter> meter_ = std::make_shared<Meter>(0.0f);
  std::unique_ptr<CaptureStream> stream_;  // closed before the backend goes
};

}  // namespace wisp::cli
