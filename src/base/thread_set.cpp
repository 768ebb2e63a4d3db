#include "base/thread_set.h"

#include "base/thread_name.h"

namespace wisp {

ThreadSet::ThreadSet(Clock& clock) : clock_(clock) {}

ThreadSet::~ThreadSet() { stop_and_join(); }

bool ThreadSet::spawn(std::string name, std::function<void()> body) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  reap_finished_locked();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([name = std::move(name), body = std::move(body), done] {
    set_current_thread_name(name);
    body();
    done->store(true);
  });
  threads_.push_back(Entry{std::move(thread), std::move(done)});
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
  clock_.wait_until(lock, sleep_cv_, deadline, [&] { return stopping_.load(); });
  return !stopping_.load();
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

void ThreadSet::stop_and_join() {
  {
    std::lock_guard lock(sleep_mutex_);
    stopping_ = true;
  }
  sleep_cv_.notify_all();
  join_all();
}

}  // namespace wisp
