// The PulseAudio client connection behind the Linux audio backend: one threaded main loop and
// one context, shared (through a shared_ptr) by the backend, its open streams and its device
// subscriptions, so that whichever goes last tears it down.
//
// Every method except create() must be called with the loop locked (ConnectionLock), and never
// from the loop's own thread (that is, never from a libpulse callback). Blocking calls wait at
// most kReplyLimit, so a hung server cannot hang the caller. A context that failed (the server
// died) is replaced by a fresh one on the next call to connect(); the server is never spawned.
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_backend.h"
#include "base/result.h"

namespace wisp::pulse {

// How long any call waits for the server.
inline constexpr std::chrono::milliseconds kReplyLimit{2000};
// The failure of a call that reached that limit.
std::string timeout_text();

// A source that is not an output's monitor, as the backend needs it.
struct SourceInfo {
  std::string name;                        // the server's name; streams connect to it
  std::optional<std::string> description;  // the name shown to the user
  pa_sample_spec native_format{};
  pa_channel_map channel_map{};
};

class Connection {
 public:
  static std::shared_ptr<Connection> create();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void lock();
  void unlock();

  // A ready context, connecting (again) when there is none or it failed.
  Status connect();
  // The connected context; only valid after connect() succeeded, under the same lock.
  pa_context* context() const { return context_; }

  // Waits until `done` holds, a callback signals, or `limit` passes; returns done().
  bool wait(const std::function<bool()>& done, std::chrono::milliseconds limit = kReplyLimit);
  // Wakes the waiters; for callbacks on the loop's thread.
  void signal();
  // Runs an operation that sets `finished` from its callback, waiting for it under the
  // reply limit. A missing operation, a cancelled one (the context failed) and a timeout are
  // failures.
  Status run(pa_operation* operation, const bool& finished);

  // Connects, then lists the sources without monitors, in the server's order.
  Result<std::vector<SourceInfo>> sources();
  // Connects, then asks for the server's default source name; none when it has none.
  Result<std::optional<std::string>> default_source_name();

  // Device notifications go to every subscriber, on the loop's thread.
  std::uint64_t add_subscriber(DeviceEventCallback on_event);
  void remove_subscriber(std::uint64_t id);

  // The library's text for the context's last error.
  std::string error_text() const;

 private:
  Connection() = default;
  Status start_context();
  void drop_context();
  void notify(DeviceEvent event);
  void request_default_source();

  static void on_context_state(pa_context* context, void* self);
  static void on_subscription(pa_context* context, pa_subscription_event_type_t type,
                              std::uint32_t index, void* self);
  static void on_server_info(pa_context* context, const pa_server_info* info, void* self);

  pa_threaded_mainloop* mainloop_ = nullptr;
  pa_context* context_ = nullptr;
  // Whether the current context ever became ready, so that its failure is news to subscribers.
  bool was_ready_ = false;
  bool ever_connected_ = false;
  std::map<std::uint64_t, DeviceEventCallback> subscribers_;
  std::uint64_t next_subscriber_ = 1;
  // The default source as last seen, to tell a default change from other server changes.
  std::optional<std::optional<std::string>> known_default_;
};

// Holds the connection's loop lock for a scope.
class ConnectionLock {
 public:
  explicit ConnectionLock(Connection& connection) : connection_(connection) { connection_.lock(); }
  ~ConnectionLock() { connection_.unlock(); }
  ConnectionLock(const ConnectionLock&) = delete;
  ConnectionLock& operator=(const ConnectionLock&) = delete;

 private:
  Connection& connection_;
};

}  // namespace wisp::pulse
