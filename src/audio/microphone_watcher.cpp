#include "audio/microphone_watcher.h"

#include <chrono>

#include <fmt/format.h>

#include "base/thread_name.h"

namespace wisp {
namespace {

constexpr std::chrono::milliseconds kPassPeriod{200};
constexpr std::chrono::seconds kRefreshEvery{1};

}  // namespace

MicrophoneWatcher::MicrophoneWatcher(AudioBackend& backend, MicrophoneWatcherOptions options,
                                     Clock& clock)
    : backend_(backend), options_(std::move(options)), clock_(clock) {
  thread_ = std::thread([this] { run(); });
}

MicrophoneWatcher::~MicrophoneWatcher() { stop(); }

void MicrophoneWatcher::stop() {
  {
    std::lock_guard lock(stop_mutex_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void MicrophoneWatcher::run() {
  set_current_thread_name("murmura-mics");
  publish_if_changed();

  // Without notifications the once-a-second refresh still keeps the status current.
  auto subscription = backend_.subscribe([this](DeviceEvent) { changed_.store(true); });
  if (!subscription && options_.log_info) {
    options_.log_info(
        fmt::format("microphone notifications unavailable: {}", subscription.error()));
  }

  for (;;) {
    // The deadline is fixed before the pass is counted, so a caller that waits for a pass and
    // then moves the clock always releases the next one.
    const Instant deadline = clock_.now() + kPassPeriod;
    if (changed_.exchange(false) || clock_.now() - last_publish_ >= kRefreshEvery) {
      publish_if_changed();
    }
    passes_.fetch_add(1);
    if (!sleep_until(deadline)) break;
  }
}

void MicrophoneWatcher::publish_if_changed() {
  const std::optional<std::string> preference =
      options_.read_preference ? options_.read_preference() : std::nullopt;
  MicrophoneStatus status = microphone_status(backend_, preference);
  last_publish_ = clock_.now();
  if (last_sent_ && *last_sent_ == status) return;
  if (options_.publish) options_.publish(microphone_status_json(status));
  last_sent_ = std::move(status);
}

bool MicrophoneWatcher::sleep_until(Instant deadline) {
  std::unique_lock lock(stop_mutex_);
  return !clock_.wait_until(lock, stop_cv_, deadline, [this] { return stopping_; });
}

}  // namespace wisp
