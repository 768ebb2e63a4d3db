#include "audio/microphone_watcher.h"

#include <chrono>

#include <fmt/format.h>

#include "base/thread_name.h"

namespace wisp {
namespace {

// Bursts of notifications (a device plugged in reports itself several times) are read once.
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
    std::lock_guard lock(wake_mutex_);
    stopping_ = true;
  }
  wake_cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void MicrophoneWatcher::run() {
  set_current_thread_name("murmura-mics");
  // Subscribed first, so that a change during the first listing is heard.
  auto subscription = backend_.subscribe([this](DeviceEvent) {
    {
      std::lock_guard lock(wake_mutex_);
      changed_ = true;
    }
    wake_cv_.notify_all();
  });
  {
    std::lock_guard lock(wake_mutex_);
    changed_ = false;  // the first listing comes next
  }
  publish_if_changed();
  if (!subscription && options_.log_info) {
    options_.log_info(
        fmt::format("microphone notifications unavailable: {}", subscription.error()));
  }
  // Devices are read again on a notification. Once a second the preference is looked at, and
  // the devices too when there are no notifications or the last listing failed (a sound server
  // that was away says nothing when it is back).
  const bool notified = subscription.ok();
  for (;;) {
    passes_.fetch_add(1);
    Wake wake = wait_until(last_look_ + kRefreshEvery, /*on_change=*/true);
    if (wake == Wake::Changed) {
      wake = wait_until(last_publish_ + kPassPeriod, /*on_change=*/false);
      if (wake == Wake::Stopping) break;
      {
        std::lock_guard lock(wake_mutex_);
        changed_ = false;
      }
      publish_if_changed();
      continue;
    }
    if (wake == Wake::Stopping) break;
    last_look_ = clock_.now();
    const bool listing_failed = last_sent_ && last_sent_->devices.empty() &&
                                last_sent_->message == std::string(kCouldNotListMicrophones);
    if (!notified || listing_failed || read_preference() != last_preference_) {
      publish_if_changed();
    }
  }
}

std::optional<std::string> MicrophoneWatcher::read_preference() const {
  return options_.read_preference ? options_.read_preference() : std::nullopt;
}

void MicrophoneWatcher::publish_if_changed() {
  last_preference_ = read_preference();
  MicrophoneStatus status = microphone_status(backend_, last_preference_);
  last_publish_ = last_look_ = clock_.now();
  if (last_sent_ && *last_sent_ == status) return;
  if (options_.publish) options_.publish(microphone_status_json(status));
  last_sent_ = std::move(status);
}

MicrophoneWatcher::Wake MicrophoneWatcher::wait_until(Instant deadline, bool on_change) {
  std::unique_lock lock(wake_mutex_);
  clock_.wait_until(lock, wake_cv_, deadline,
                    [&] { return stopping_ || (on_change && changed_); });
  if (stopping_) return Wake::Stopping;
  return on_change && changed_ ? Wake::Changed : Wake::Deadline;
}

}  // namespace wisp
