// The `murmura-mics` thread: keeps the settings window's microphone status current. It
// publishes once at start, then re-reads the status when a device notification arrives (at most
// once per kPassPeriod in the .cpp) or the `microphone` setting changed (looked at once a
// second), and publishes only what changed. Without notifications, or while listing fails, it
// re-reads the devices once a second instead.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "audio/audio_backend.h"
#include "audio/microphone_status.h"
#include "base/clock.h"

namespace wisp {

struct MicrophoneWatcherOptions {
  // Reads the `microphone` setting (under the settings mutex).
  std::function<std::optional<std::string>()> read_preference;
  // Sends the `mic-status` event with the status JSON.
  std::function<void(const nlohmann::ordered_json&)> publish;
  // Writes an info line to the program's log.
  std::function<void(const std::string&)> log_info;
};

class MicrophoneWatcher {
 public:
  // Starts the thread. `backend` and `clock` must outlive the watcher.
  MicrophoneWatcher(AudioBackend& backend, MicrophoneWatcherOptions options,
                    Clock& clock = steady_clock());
  ~MicrophoneWatcher();  // stop()
  MicrophoneWatcher(const MicrophoneWatcher&) = delete;
  MicrophoneWatcher& operator=(const MicrophoneWatcher&) = delete;

  // Ends the thread; no publish happens afterwards.
  void stop();

  // Times the loop went to sleep so far, so that a caller can wait for the watcher to have
  // looked at a change.
  std::uint64_t passes() const { return passes_.load(); }

 private:
  enum class Wake { Deadline, Changed, Stopping };
  void run();
  std::optional<std::string> read_preference() const;
  void publish_if_changed();
  // Sleeps until `deadline`, or a device notification when `on_change`.
  Wake wait_until(Instant deadline, bool on_change);

  AudioBackend& backend_;
  MicrophoneWatcherOptions options_;
  Clock& clock_;
  std::atomic<std::uint64_t> passes_{0};
  std::optional<MicrophoneStatus> last_sent_;
  std::optional<std::string> last_preference_;
  Instant last_publish_{};
  Instant last_look_{};

  std::mutex wake_mutex_;
  std::condition_variable wake_cv_;
  bool changed_ = false;  // a device notification not yet read
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace wisp
