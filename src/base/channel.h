// An unbounded many-to-one message channel, for the long-lived threads that serve one message
// at a time (the controller's hotkey events, the capture stream's commands). Closing it ends
// the receiving loop once the queued messages are taken; a send to a closed channel fails, so
// the sender learns that the other thread is gone.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace wisp {

template <class T>
class Channel {
 public:
  // False when the channel is closed; the message is dropped.
  bool send(T message) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      queue_.push_back(std::move(message));
    }
    ready_.notify_one();
    return true;
  }

  // The next message, waiting for one; none once the channel is closed and empty.
  std::optional<T> receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !queue_.empty(); });
    if (queue_.empty()) return std::nullopt;
    T message = std::move(queue_.front());
    queue_.pop_front();
    return message;
  }

  // Either side may close: the sender when it is dropped, the receiver when it ends.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> queue_;
  bool closed_ = false;
};

}  // namespace wisp
