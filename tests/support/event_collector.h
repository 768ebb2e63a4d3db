// Collects the hotkey events a keyboard listener sends, on a thread of its own, so that a test
// can wait for them. Destroying it closes the channel and ends that thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/channel.h"
#include "hotkey/hotkey_event.h"

namespace wisp::test {

class EventCollector {
 public:
  // `patience` is how long wait_for waits: the platform tests' own limit.
  EventCollector(std::shared_ptr<Channel<HotkeyEvent>> channel, std::chrono::milliseconds patience)
      : channel_(std::move(channel)), patience_(patience), thread_([this] {
          while (const std::optional<HotkeyEvent> event = channel_->receive()) {
            {
              std::lock_guard lock(mutex_);
              events_.push_back(*event);
            }
            arrived_.notify_all();
          }
        }) {}
  ~EventCollector() {
    channel_->close();
    thread_.join();
  }
  EventCollector(const EventCollector&) = delete;
  EventCollector& operator=(const EventCollector&) = delete;

  // All received once `count` arrived (or the patience ran out).
  std::vector<HotkeyEvent> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, patience_, [&] { return events_.size() >= count; });
    return events_;
  }

 private:
  std::shared_ptr<Channel<HotkeyEvent>> channel_;
  const std::chrono::milliseconds patience_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<HotkeyEvent> events_;
  std::thread thread_;  // last: it starts once the rest is ready
};

}  // namespace wisp::test
