// The keyboard listener's health, as the settings window shows it: whether it runs, and why
// not. The slot keeps the current value and hands every change to its sink (the shell's
// "listener-status" event), which start-up fills before the listener thread starts.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace wisp {

inline constexpr std::string_view kListenerStatusEvent = "listener-status";

struct ListenerStatus {
  bool running = false;
  std::optional<std::string> error = std::nullopt;

  bool operator==(const ListenerStatus&) const = default;
};

// {"running":…,"error":…}, in that order; no error is null.
nlohmann::ordered_json listener_status_json(const ListenerStatus& status);

// Thread-safe. The sink is called outside the lock, on the thread that set the status (the
// listener thread, or start-up), never from inside a key event's handling.
class ListenerStatusSlot {
 public:
  using Sink = std::function<void(const ListenerStatus&)>;

  void set_sink(Sink sink);
  // Stores the status and, when it differs from the current one, hands it to the sink.
  void set(ListenerStatus status);
  ListenerStatus get() const;

 private:
  mutable std::mutex mutex_;
  ListenerStatus status_;
  Sink sink_;
};

}  // namespace wisp
