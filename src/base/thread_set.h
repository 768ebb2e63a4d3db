// The short-lived threads of a long-lived owner (the controller's arming thread, level ticker,
// timers, chunk workers, take finisher). Each thread is named, tracked and joined when the
// owner shuts down, and finished ones are reaped as new ones start, so a long run does not
// collect dead threads. Delayed actions sleep through `sleep_until`, which returns early once
// shutdown begins, so no timer holds up the exit.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/clock.h"

namespace wisp {

class ThreadSet {
 public:
  explicit ThreadSet(Clock& clock);
  ~ThreadSet();  // stop_and_join()
  ThreadSet(const ThreadSet&) = delete;
  ThreadSet& operator=(const ThreadSet&) = delete;

  // Starts `body` on a new thread named `name`. After shutdown began, nothing is started and
  // false is returned.
  bool spawn(std::string name, std::function<void()> body);

  // Sleeps until `deadline` on the clock; false when shutdown began first (the delayed action
  // must then do nothing).
  bool sleep_until(Instant deadline);

  // Waits until every thread started so far has ended; new threads may still start.
  void join_all();

  // Wakes every sleeper, refuses new threads and joins the running ones.
  void stop_and_join();

  bool stopping() const { return stopping_.load(); }
  Clock& clock() { return clock_; }

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void reap_finished_locked();

  Clock& clock_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;  // guards threads_
  std::list<Entry> threads_;
  std::mutex sleep_mutex_;
  std::condition_variable sleep_cv_;
};

}  // namespace wisp
