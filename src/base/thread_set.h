// The short-lived threads of a long-lived owner (the controller's arming thread, level ticker,
// timers, chunk workers, take finisher). Each thread is named, tracked and joined when the
// owner shuts down, and finished ones are reaped as new ones start, so a long run does not
// collect dead threads.
//
// Shutdown is one stop request: `sleep_until` returns early, and every other wait of the
// owner's threads takes `stop_token()` and ends when it is requested, so no wait holds up the
// exit. An exception that escapes a thread's body is caught at the thread's edge and handed
// to the failure reporter (it never ends the program); a thread that cannot be created makes
// `spawn` return false.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "base/clock.h"

namespace wisp {

class ThreadSet {
 public:
  // Told the thread's name and the exception's description; called on the failing thread.
  using FailureReporter = std::function<void(std::string_view name, std::string_view what)>;

  explicit ThreadSet(Clock& clock, FailureReporter report_failure = {});
  ~ThreadSet();  // stop_and_join()
  ThreadSet(const ThreadSet&) = delete;
  ThreadSet& operator=(const ThreadSet&) = delete;

  // Starts `body` on a new thread named `name`. False when shutdown began or the thread could
  // not be created; `body` has not run then.
  bool spawn(std::string name, std::function<void()> body);

  // Sleeps until `deadline` on the clock; false when shutdown began first (the delayed action
  // must then do nothing).
  bool sleep_until(Instant deadline);

  // Waits until every thread started so far has ended; new threads may still start.
  void join_all();

  // Requests the stop: wakes every sleeper and every wait on the stop token, and refuses new
  // threads. Does not wait.
  void request_stop();

  // request_stop(), then joins the running threads.
  void stop_and_join();

  bool stopping() const { return stop_.stop_requested(); }
  std::stop_token stop_token() const { return stop_.get_token(); }
  Clock& clock() { return clock_; }

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void reap_finished_locked();

  Clock& clock_;
  FailureReporter report_failure_;
  std::stop_source stop_;
  std::mutex mutex_;  // guards threads_
  std::list<Entry> threads_;
  std::mutex sleep_mutex_;
  std::condition_variable sleep_cv_;
};

}  // namespace wisp
