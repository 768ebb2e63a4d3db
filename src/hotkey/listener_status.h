// The keyboard listener's health, as the settings window shows it: whether it runs, and why
// not. The slot keeps the current value and hands every change to its sink (the shell's
// "listener-status" event), which start-up fills before the listener thread starts.
#pragma once

#include <condition_variable>
#include <cstdint>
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

// Thread-safe. The sink is called on a thread that set a status (the listener thread, or
// start-up), never from inside a key event's handling, and never under a lock. Deliveries are
// one at a time and always of the current status, so the last status set is the last one the
// sink sees: a setter that finds a delivery running leaves its status to that thread, which
// delivers again before it returns, and a status replaced before its turn came is skipped.
// The sink must not set the status or the sink itself.
class ListenerStatusSlot {
 public:
  using Sink = std::function<void(const ListenerStatus&)>;

  // Once it returns, the sink it replaced is no longer running and is never called again.
  void set_sink(Sink sink);
  // Stores the status and, when it differs from the current one, hands it to the sink. Never
  // throws: it runs on the listener threads, where nothing may escape; a sink's failure is
  // written to standard error and the status stays stored.
  void set(ListenerStatus status) noexcept;
  ListenerStatus get() const;

 private:
  void deliver(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::condition_variable idle_;  // no delivery running
  ListenerStatus status_;
  Sink sink_;
  std::uint64_t version_ = 0;    // counts stored changes
  std::uint64_t delivered_ = 0;  // the version the sink was last given
  bool delivering_ = false;      // a thread is handing statuses to the sink
};

}  // namespace wisp
