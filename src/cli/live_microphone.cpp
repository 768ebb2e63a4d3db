#include "cli/live_microphone.h"

#include <chrono>
#include <thread>

#include "audio/system_audio_backend.h"
#include "log/log.h"

namespace wisp::cli {

namespace {
constexpr auto kOpenLimit = std::chrono::seconds(10);
// The ring holds one second; a little more makes sure it is full.
constexpr auto kRingFill = std::chrono::milliseconds(1100);
}  // namespace

Result<std::unique_ptr<LiveMicrophone>> LiveMicrophone::open(
    const std::filesystem::path& config_folder, const std::optional<std::string>& preference) {
  std::unique_ptr<LiveMicrophone> mic(new LiveMicrophone());
  mic->backend_ = make_system_audio_backend();
  // The preference goes in first, so the first open already tries the preferred device.
  mic->channel_->send(SetMicrophone{preference});
  CaptureStreamOptions options;
  options.log_info = [config_folder](const std::string& line) { log_info(config_folder, line); };
  mic->stream_ = start_capture_stream(*mic->backend_, mic->channel_, mic->meter_, options);

  const auto limit = std::chrono::steady_clock::now() + kOpenLimit;
  while (mic->stream_->device_status().active_name.empty()) {
    if (std::chrono::steady_clock::now() > limit) {
      return fail("No microphone opened within 10 seconds; see wisp.log for the reason.");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(kRingFill);
  return mic;
}

LiveMicrophone::~LiveMicrophone() {
  channel_->close();
  stream_.reset();
}

}  // namespace wisp::cli
