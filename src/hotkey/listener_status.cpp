#include "hotkey/listener_status.h"

#include <utility>

namespace wisp {

nlohmann::ordered_json listener_status_json(const ListenerStatus& status) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["running"] = status.running;
  json["error"] = status.error ? nlohmann::ordered_json(*status.error) : nullptr;
  return json;
}

void ListenerStatusSlot::set_sink(Sink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

void ListenerStatusSlot::set(ListenerStatus status) {
  Sink sink;
  {
    std::lock_guard lock(mutex_);
    if (status == status_) return;
    status_ = status;
    sink = sink_;
  }
  if (sink) sink(status);
}

ListenerStatus ListenerStatusSlot::get() const {
  std::lock_guard lock(mutex_);
  return status_;
}

}  // namespace wisp
