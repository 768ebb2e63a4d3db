#include "hotkey/listener_status.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace wisp {

nlohmann::ordered_json listener_status_json(const ListenerStatus& status) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["running"] = status.running;
  json["error"] = status.error ? nlohmann::ordered_json(*status.error) : nullptr;
  return json;
}

void ListenerStatusSlot::set_sink(Sink sink) {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return !delivering_; });
  sink_ = std::move(sink);
}

void ListenerStatusSlot::set(ListenerStatus status) noexcept {
  try {
    std::unique_lock lock(mutex_);
    if (status == status_) return;
    status_ = std::move(status);
    ++version_;
    if (delivering_) return;  // that thread hands this status over before it stops
    delivering_ = true;
    deliver(lock);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "keyboard listener status not delivered: %s\n", error.what());
  } catch (...) {
    std::fputs("keyboard listener status not delivered\n", stderr);
  }
}

// Hands the current status to the sink, outside the lock, until the sink has been given the
// latest. The caller holds the lock and has set `delivering_`; it is cleared on every way out.
void ListenerStatusSlot::deliver(std::unique_lock<std::mutex>& lock) {
  struct Done {
    ListenerStatusSlot& slot;
    std::unique_lock<std::mutex>& lock;
    ~Done() {
      if (!lock.owns_lock()) lock.lock();
      slot.delivering_ = false;
      slot.idle_.notify_all();
    }
  } done{*this, lock};
  while (delivered_ != version_) {
    delivered_ = version_;
    const ListenerStatus current = status_;
    const Sink sink = sink_;
    lock.unlock();
    try {
      if (sink) sink(current);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "keyboard listener status not shown: %s\n", error.what());
    } catch (...) {
      std::fputs("keyboard listener status not shown\n", stderr);
    }
    lock.lock();
  }
}

ListenerStatus ListenerStatusSlot::get() const {
  std::lock_guard lock(mutex_);
  return status_;
}

}  // namespace wisp
