#include "base/thread_set.h"

#include <exception>
#include <system_error>

#include "base/thread_name.h"

namespace wisp {

ThreadSet::ThreadSet(Clock& clock, FailureReporter report_failure)
    : clock_(clock), report_failure_(std::move(report_failure)) {}

ThreadSet::~ThreadSet() { stop_and_join(); }

bool ThreadSet::spawn(std::string name, std::function<void()> body) {
  std::lock_guard lock(mutex_);
  if (stop_.stop_requested()) return false;
  reap_finished_locked();
  try {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, name = std::move(name), body = std::move(body), done] {
      // The edge of the thread: nothing may escape it, or the program would end.
      try {
        set_current_thread_name(name);
        body();
      } catch (const std::exception& error) {
        if (report_failure_) report_failure_(name, error.what());
      } catch (...) {
        if (report_failure_) report_failure_(name, "unknown exception");
      }
      done->store(true);
    });
    threads_.push_back(Entry{std::move(thread), std::move(done)});
  } catch (const std::exception&) {
    return false;  // no thread (system_error) or no memory for it
  }
  return true;
}

void ThreadSet::reap_finished_locked() {
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
}

bool ThreadSet::sleep_until(Instant deadline) {
  std::unique_lock lock(sleep_mutex_);
  clock_.wait_until(lock, sleep_cv_, deadline, [&] { return stop_.stop_requested(); });
  return !stop_.stop_requested();
}

void ThreadSet::join_all() {
  // Threads may start further threads while we join; keep going until none is left that
  // existed when we looked.
  for (;;) {
    std::list<Entry> running;
    {
      std::lock_guard lock(mutex_);
      running.splice(running.end(), threads_);
    }
    if (running.empty()) return;
    for (Entry& entry : running) {
      if (entry.thread.joinable() && entry.thread.get_id() != std::this_thread::get_id()) {
        entry.thread.join();
      } else if (entry.thread.joinable()) {
        entry.thread.detach();  // a thread joining its own set: it ends right after
      }
    }
  }
}

void ThreadSet::request_stop() {
  // Stop callbacks run here and take their own locks, so none of ours is held. A sleeper
  // that saw no stop holds the sleep mutex until it waits, so taking it once after the
  // request means the notification below cannot slip past it.
  stop_.request_stop();
  { std::lock_guard sleep_lock(sleep_mutex_); }
  sleep_cv_.notify_all();
}

void ThreadSet::stop_and_join() {
  request_stop();
  join_all();
}

}  // namespace wisp
