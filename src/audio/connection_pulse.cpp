/*
 * Implements the PulseAudio connection: a threaded main loop started once in create(), and a
 * context that connect() creates on demand and replaces after it fails. Blocking queries start a
 * libpulse operation, then sleep on the loop through wait(), which a timer on the loop's clock
 * ends after the limit. Reply callbacks fill a struct on the caller's stack and signal.
 * Separately, state and subscription callbacks on the loop's thread turn lost connections,
 * reconnections, source changes and default-source changes into DeviceEvents for every subscriber,
 * using was_ready_, ever_connected_ and known_default_ to tell news from repeats.
 */
#include "audio/connection_pulse.h"

#include <fmt/format.h>

#include <utility>

namespace wisp::pulse {

// With kReplyLimit at 2000 ms this reads "within 2 s"; the cast truncates, so 2500 ms would also
// show 2.
std::string timeout_text() {
  return fmt::format("PulseAudio did not answer within {} s",
                     std::chrono::duration_cast<std::chrono::seconds>(kReplyLimit).count());
}

namespace {

constexpr const char* kClientName = "Wisp";

// Connecting, authorizing and naming states are not settled, so connect() keeps waiting through
// them; failed and terminated count as settled.
bool is_settled(pa_context_state_t state) {
  return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

// Lives on wait()'s stack; the timer that points at it is freed before wait() returns.
struct Deadline {
  pa_threaded_mainloop* mainloop = nullptr;
  bool passed = false;
};

// Runs on the loop's thread when the limit passes; setting `passed` and signalling ends the wait
// loop even if `done` never holds.
void on_deadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
  auto* deadline = static_cast<Deadline*>(userdata);
  deadline->passed = true;
  pa_threaded_mainloop_signal(deadline->mainloop, 0);
}

struct SourceList {
  pa_threaded_mainloop* mainloop = nullptr;
  std::vector<SourceInfo> sources;
  bool finished = false;
  bool failed = false;
};

// Called once per source, then a last time with eol set: above zero ends the list, below zero also
// marks a failure. Monitors carry a sink index and are skipped; a missing name becomes empty, and
// a missing or empty description stays none.
void on_source(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  auto* list = static_cast<SourceList*>(userdata);
  if (eol != 0) {
    list->failed = eol < 0;
    list->finished = true;
    pa_threaded_mainloop_signal(list->mainloop, 0);
    return;
  }
  if (info->monitor_of_sink != PA_INVALID_INDEX) return;
  SourceInfo source;
  source.name = info->name ? info->name : "";
  if (info->description && *info->description) source.description = info->description;
  source.native_format = info->sample_spec;
  source.channel_map = info->channel_map;
  list->sources.push_back(std::move(source));
}

struct ServerInfo {
  pa_threaded_mainloop* mainloop = nullptr;
  std::optional<std::string> default_source;
  bool finished = false;
};

// A null info still finishes the request with default_source left none, so default_source_name()
// then succeeds with no default rather than failing.
void on_server_info_reply(pa_context*, const pa_server_info* info, void* userdata) {
  auto* reply = static_cast<ServerInfo*>(userdata);
  if (info && info->default_source_name) reply->default_source = info->default_source_name;
  reply->finished = true;
  pa_threaded_mainloop_signal(reply->mainloop, 0);
}

}  // namespace

// A loop that cannot be created or started is not reported here: the connection comes back without
// one, lock() and unlock() do nothing, and every connect() fails with the client-thread message.
std::shared_ptr<Connection> Connection::create() {
  std::shared_ptr<Connection> connection(new Connection());
  connection->mainloop_ = pa_threaded_mainloop_new();
  if (connection->mainloop_ == nullptr) return connection;
  pa_threaded_mainloop_set_name(connection->mainloop_, "wisp-pulse");
  if (pa_threaded_mainloop_start(connection->mainloop_) < 0) {
    pa_threaded_mainloop_free(connection->mainloop_);
    connection->mainloop_ = nullptr;
  }
  return connection;
}

// Subscribers are cleared and the context dropped under the lock; the lock is released before the
// loop is stopped and freed.
Connection::~Connection() {
  if (mainloop_ == nullptr) return;
  lock();
  subscribers_.clear();
  drop_context();
  unlock();
  pa_threaded_mainloop_stop(mainloop_);
  pa_threaded_mainloop_free(mainloop_);
}

void Connection::lock() {
  if (mainloop_) pa_threaded_mainloop_lock(mainloop_);
}

void Connection::unlock() {
  if (mainloop_) pa_threaded_mainloop_unlock(mainloop_);
}

Status Connection::connect() {
  if (mainloop_ == nullptr) return fail("PulseAudio: couldn't start the client thread");
  // Waiting on the loop from its own thread would never return.
  if (pa_threaded_mainloop_in_thread(mainloop_))
    return fail("PulseAudio: called from the audio thread");
  // A failed or terminated context is thrown away so a fresh one starts; one still connecting is
  // kept and waited on.
  if (context_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) drop_context();
  if (context_ == nullptr) {
    if (Status started = start_context(); !started) return started;
  }
  // Another thread may have started the connection and be waiting for it too, or may replace
  // it while this one waits.
  if (!wait([this] { return context_ == nullptr || is_settled(pa_context_get_state(context_)); })) {
    // On a timeout the unfinished context is dropped, so the next call starts over.
    drop_context();
    return fail(timeout_text());
  }
  // No context after the wait means another thread dropped it meanwhile; error_text() then gives
  // the connection-terminated text.
  if (context_ == nullptr) return fail("PulseAudio: " + error_text());
  if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
    // The error is read before drop_context(), which clears context_ and would turn the text into
    // the connection-terminated one.
    Failure failure = fail("PulseAudio: " + error_text());
    drop_context();
    return failure;
  }
  return {};
}

Status Connection::start_context() {
  context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), kClientName);
  if (context_ == nullptr) return fail("PulseAudio: couldn't create a client context");
  // Reset so that this context failing before it was ever ready sends no event.
  was_ready_ = false;
  pa_context_set_state_callback(context_, &Connection::on_context_state, this);
  pa_context_set_subscribe_callback(context_, &Connection::on_subscription, this);
  // On failure the context's error is read first, then the context is dropped, so nothing is left
  // for the next connect() to find.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    Failure failure = fail("PulseAudio: " + error_text());
    drop_context();
    return failure;
  }
  return {};
}

void Connection::drop_context() {
  if (context_ == nullptr) return;
  // Callbacks are cleared first so the state change that disconnecting causes never reaches
  // on_context_state, which would report it to subscribers as a lost connection.
  pa_context_set_state_callback(context_, nullptr, nullptr);
  pa_context_set_subscribe_callback(context_, nullptr, nullptr);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  context_ = nullptr;
  was_ready_ = false;
}

bool Connection::wait(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // Without a context there is nothing left to wait for.
  if (done() || context_ == nullptr) return done();
  Deadline deadline;
  deadline.mainloop = mainloop_;
  // The deadline is absolute on the loop's clock: 2000 ms becomes now plus 2,000,000 microseconds.
  const auto usec = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
  pa_time_event* timer =
      pa_context_rttime_new(context_, pa_rtclock_now() + usec, &on_deadline, &deadline);
  // Without a timer the wait could not be bounded, so it returns at once with done()'s current
  // value.
  if (timer == nullptr) return done();
  while (!done() && !deadline.passed) pa_threaded_mainloop_wait(mainloop_);
  pa_threaded_mainloop_get_api(mainloop_)->time_free(timer);
  return done();
}

void Connection::signal() { pa_threaded_mainloop_signal(mainloop_, 0); }

Status Connection::run(pa_operation* operation, const bool& finished) {
  if (operation == nullptr) return fail("PulseAudio: " + error_text());
  // wait()'s result is not used; the outcome is read back from `finished` and the operation's
  // state below.
  wait([&] { return finished || pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
  Status status;
  if (!finished) {
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
      // Cancelling also guarantees that the callback, whose state lives on the caller's
      // stack, never runs later.
      pa_operation_cancel(operation);
      status = fail(timeout_text());
    } else {
      // Neither finished nor running: the operation ended without its callback finishing, as when
      // the context failed.
      status = fail("PulseAudio: " + error_text());
    }
  }
  pa_operation_unref(operation);
  return status;
}

Result<std::vector<SourceInfo>> Connection::sources() {
  if (Status connected = connect(); !connected) return fail(connected.error());
  SourceList list;
  list.mainloop = mainloop_;
  // list.finished is set only by the closing call, so a list still arriving at the limit is a
  // timeout, never a partial result.
  Status status = run(pa_context_get_source_info_list(context_, &on_source, &list), list.finished);
  if (!status) return fail(status.error());
  if (list.failed) return fail("PulseAudio: " + error_text());
  return std::move(list.sources);
}

Result<std::optional<std::string>> Connection::default_source_name() {
  if (Status connected = connect(); !connected) return fail(connected.error());
  ServerInfo reply;
  reply.mainloop = mainloop_;
  Status status =
      run(pa_context_get_server_info(context_, &on_server_info_reply, &reply), reply.finished);
  if (!status) return fail(status.error());
  return std::move(reply.default_source);
}

std::uint64_t Connection::add_subscriber(DeviceEventCallback on_event) {
  // Ids start at 1 and only grow, so removing an old id can never remove a newer subscriber;
  // erasing an unknown id does nothing.
  const std::uint64_t id = next_subscriber_++;
  subscribers_.emplace(id, std::move(on_event));
  return id;
}

void Connection::remove_subscriber(std::uint64_t id) { subscribers_.erase(id); }

std::string Connection::error_text() const {
  if (context_ == nullptr) return pa_strerror(PA_ERR_CONNECTIONTERMINATED);
  return pa_strerror(pa_context_errno(context_));
}

void Connection::notify(DeviceEvent event) {
  // Called from the loop's callbacks with the lock held, so a subscriber must not make calls that
  // wait on this connection.
  for (const auto& [id, on_event] : subscribers_) on_event(event);
}

// Asks for the server's default source without waiting; the answer arrives in on_server_info.
void Connection::request_default_source() {
  // A null operation, a request that could not be sent, is silently skipped; otherwise the
  // reference is dropped at once and the reply still arrives.
  if (pa_operation* operation = pa_context_get_server_info(context_, &on_server_info, this))
    pa_operation_unref(operation);
}

// Runs on the loop's thread (or inside connect()), with the loop locked.
void Connection::on_context_state(pa_context* context, void* self_pointer) {
  auto* self = static_cast<Connection*>(self_pointer);
  const pa_context_state_t state = pa_context_get_state(context);
  if (state == PA_CONTEXT_READY) {
    self->was_ready_ = true;
    // Only source and server events are asked for; the subscribe reply itself is not awaited.
    const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE |
                                                          PA_SUBSCRIPTION_MASK_SERVER);
    if (pa_operation* operation = pa_context_subscribe(context, mask, nullptr, nullptr))
      pa_operation_unref(operation);
    // On the first connection known_default_ is still empty, so this reply only records the
    // default; after a reconnection a different default fires DefaultChanged.
    self->request_default_source();
    // After a lost connection every device may have changed.
    if (self->ever_connected_) self->notify(DeviceEvent::Changed);
    self->ever_connected_ = true;
  } else if (!PA_CONTEXT_IS_GOOD(state) && self->was_ready_) {
    self->was_ready_ = false;
    self->notify(DeviceEvent::Changed);
  }
  // Signals on every state change so that connect()'s wait checks is_settled() again.
  pa_threaded_mainloop_signal(self->mainloop_, 0);
}

void Connection::on_subscription(pa_context*, pa_subscription_event_type_t type, std::uint32_t,
                                 void* self_pointer) {
  auto* self = static_cast<Connection*>(self_pointer);
  // The mask drops the new, change and remove bits, so adding, changing and removing a source all
  // count as Changed.
  const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
    self->notify(DeviceEvent::Changed);
  } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
    // Server changes include the default sink; only a new default source is news.
    self->request_default_source();
  }
}

void Connection::on_server_info(pa_context*, const pa_server_info* info, void* self_pointer) {
  auto* self = static_cast<Connection*>(self_pointer);
  // A failed request leaves known_default_ as it was.
  if (info == nullptr) return;
  std::optional<std::string> current;
  if (info->default_source_name) current = info->default_source_name;
  // The outer optional is empty until the first reply. Example: a first reply "mic-a" records it
  // silently; a later "mic-b", or no default at all, differs and fires DefaultChanged; "mic-b"
  // again fires nothing.
  const bool changed = self->known_default_.has_value() && *self->known_default_ != current;
  self->known_default_ = std::move(current);
  if (changed) self->notify(DeviceEvent::DefaultChanged);
}

}  // namespace wisp::pulse
