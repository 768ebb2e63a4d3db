#include "warm/capture_stream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "audio/microphone_choice.h"
#include "audio/microphone_list.h"
#include "audio/microphone_name.h"
#include "base/thread_name.h"
#include "warm/device_opener.h"
#include "warm/sample_conversion.h"

namespace wisp {
namespace {

constexpr std::chrono::milliseconds kReopenDelay{400};
// A stream that fails as soon as it opens is not reopened more often than this.
constexpr std::chrono::milliseconds kShortestStreamLife{40};
// With nothing due, the device thread still looks in now and then; nothing depends on it.
constexpr std::chrono::hours kLongestRest{1};
constexpr std::chrono::seconds kRepeatedFailureLogInterval{5};
// A meter read this recently is being watched: the settings page polls every 120 ms, and a
// slow poll on a loaded machine must not drop the stream back to large buffers.
constexpr std::chrono::seconds kMeterWatchLinger{1};

// An absent or blank name is no preference.
std::optional<std::string> normalized_preference(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  std::string normalized = normalize_microphone_name(*name);
  if (normalized.empty()) return std::nullopt;
  return normalized;
}

}  // namespace

CaptureStream::CaptureStream(AudioBackend& backend, std::shared_ptr<WarmChannel> commands,
                             std::shared_ptr<Meter> meter, CaptureStreamOptions options)
    : backend_(backend),
      commands_(std::move(commands)),
      meter_(std::move(meter)),
      clock_(options.clock ? *options.clock : steady_clock()),
      log_info_(std::move(options.log_info)),
      state_(meter_, clock_) {
  if (meter_) meter_->set_read_hook([this] { on_meter_read(); });
  command_thread_ = std::thread([this] { serve_commands(); });
}

CaptureStream::~CaptureStream() {
  commands_->close();
  {
    std::lock_guard lock(wake_mutex_);
    stopping_ = true;
  }
  wake_cv_.notify_all();
  if (command_thread_.joinable()) command_thread_.join();
  if (meter_) meter_->set_read_hook({});  // one stream per meter
}

CaptureDeviceStatus CaptureStream::device_status() const {
  std::lock_guard lock(device_mutex_);
  return device_;
}

void CaptureStream::log(const std::string& line) {
  if (log_info_) {
    log_info_(line);
  } else {
    std::fputs(fmt::format("info {}\n", line).c_str(), stderr);
  }
}

// --- Command thread ---

void CaptureStream::serve_commands() {
  set_current_thread_name("wisp-warm");
  std::thread device_thread([this] { run_device_loop(); });
  while (std::optional<WarmCommand> command = commands_->receive()) {
    std::visit([this](const auto& message) { serve(message); }, *command);
  }
  // The channel closed: the device thread ends with the command thread.
  {
    std::lock_guard lock(wake_mutex_);
    stopping_ = true;
  }
  wake_cv_.notify_all();
  device_thread.join();
}

void CaptureStream::serve(const SetMicrophone& command) { update_preference(command.name); }

void CaptureStream::serve(const Arm& command) {
  update_preference(command.name);
  const CaptureDeviceStatus device = device_status();
  auto armed = state_.arm();
  if (!armed) {
    if (command.reply) command.reply->send(fail(armed.error()));
    return;
  }
  CaptureHandle handle;
  handle.active_name = device.active_name;
  handle.notice = device.active_name.empty() && device.status_line.empty()
                      ? std::string(kMicrophoneReconnecting)
                      : device.status_line;
  handle.meter = meter_;
  handle.pieces = armed->pieces;
  handle.first_sample = armed->first_sample;
  handle.take_id = armed->take_id;
  handle.pre_roll = armed->pre_roll;
  handle.fallback = device.fallback;
  // Nobody waits for this take any more: end it so only the ring is fed.
  if (!command.reply || !command.reply->send(std::move(handle))) {
    (void)state_.stop(armed->take_id);
  }
  wake_device_thread();
}

void CaptureStream::serve(const Stop& command) {
  auto audio = state_.stop(command.take_id);
  // Before the reply, so that whoever waited for the stop finds the device thread told.
  wake_device_thread();
  if (command.reply) command.reply->send(std::move(audio));
}

void CaptureStream::wake_device_thread() {
  {
    std::lock_guard lock(wake_mutex_);
    wake_ = true;
  }
  wake_cv_.notify_all();
}

void CaptureStream::on_meter_read() {
  const Instant now = clock_.now();
  bool wake = false;
  {
    std::lock_guard lock(wake_mutex_);
    meter_read_at_ = now;
    wake = wake_on_meter_read_ && !wake_;
    if (wake) wake_ = true;
  }
  if (wake) wake_cv_.notify_all();
}

void CaptureStream::update_preference(const std::optional<std::string>& name) {
  {
    std::lock_guard lock(preference_mutex_);
    if (normalized_preference(name) == normalized_preference(preference_)) return;
    preference_ = name;
    ++preference_generation_;
  }
  wake_device_thread();
}

// --- Device thread ---

void CaptureStream::run_device_loop() {
  set_current_thread_name("wisp-warm-io");
  // Without notifications the stream still follows preference changes and stream errors.
  auto subscription = backend_.subscribe([this](DeviceEvent event) {
    if (event == DeviceEvent::DefaultChanged) {
      default_changed_.store(true);
    } else {
      devices_changed_.store(true);
    }
    wake_device_thread();
  });
  // The pace first: an arm must not wait behind a device check or a reopen.
  do {
    update_pace();
    device_pass();
    update_pace();
  } while (rest(next_pass_due()));
  stream_.reset();
}

std::optional<Instant> CaptureStream::next_pass_due() const {
  const Instant now = clock_.now();
  std::optional<Instant> due;
  const auto by = [&due](Instant when) {
    if (!due || when < *due) due = when;
  };
  if (!stream_) {
    by(last_failure_ ? *last_failure_ + kReopenDelay : now);
  } else if (!alive_.load()) {
    by(std::max(now, opened_at_ + kShortestStreamLife));
  } else if (default_changed_.load() || (open_fallback_ && devices_changed_.load()) ||
             stream_generation_ != preference_generation()) {
    by(last_check_failure_ ? *last_check_failure_ + kReopenDelay : now);
  }
  if (stream_ && stream_pace_ == StreamPace::Live && !state_.armed()) {
    std::lock_guard lock(wake_mutex_);
    if (meter_read_at_) by(*meter_read_at_ + kMeterWatchLinger);
  }
  return due;
}

std::uint64_t CaptureStream::preference_generation() const {
  std::lock_guard lock(preference_mutex_);
  return preference_generation_;
}

bool CaptureStream::rest(std::optional<Instant> due) {
  std::unique_lock lock(wake_mutex_);
  resting_ = true;
  rest_until_ = due;
  const Instant deadline = due ? *due : clock_.now() + kLongestRest;
  clock_.wait_until(lock, wake_cv_, deadline, [this] { return stopping_ || wake_; });
  resting_ = false;
  wake_ = false;
  return !stopping_;
}

bool CaptureStream::device_loop_at_rest() const {
  std::lock_guard lock(wake_mutex_);
  return resting_ && !wake_ && !stopping_ && (!rest_until_ || clock_.now() < *rest_until_);
}

bool CaptureStream::meter_watched(Instant now) const {
  return meter_read_at_ && now - *meter_read_at_ < kMeterWatchLinger;
}

void CaptureStream::update_pace() {
  const Instant now = clock_.now();
  bool watched = false;
  {
    std::lock_guard lock(wake_mutex_);
    watched = meter_watched(now);
  }
  const StreamPace wanted = state_.armed() || watched ? StreamPace::Live : StreamPace::Idle;
  if (stream_ && wanted != stream_pace_) {
    stream_->set_pace(wanted);
    stream_pace_ = wanted;
  }
  std::lock_guard lock(wake_mutex_);
  wake_on_meter_read_ = stream_ && stream_pace_ == StreamPace::Idle;
  // A read since `watched` was decided woke nobody: look again at once.
  if (wake_on_meter_read_ && meter_watched(now)) wake_ = true;
}

void CaptureStream::device_pass() {
  std::optional<std::string> preference;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(preference_mutex_);
    preference = preference_;
    generation = preference_generation_;
  }

  if (stream_ && alive_.load()) {
    const bool default_changed = default_changed_.load();
    // A fallback device is left for the wanted one as soon as it is back, even when the
    // system default does not change with it.
    const bool devices_changed = open_fallback_ && devices_changed_.load();
    if (!default_changed && !devices_changed && generation == stream_generation_) return;

    // A listing that fails or comes back empty tells nothing about the wanted device: the
    // change stays pending (flags and generation untouched) and is looked at again after the
    // reopen delay, so a device service that keeps failing is not asked 25 times a second.
    if (last_check_failure_ && clock_.now() - *last_check_failure_ < kReopenDelay) return;
    const std::string_view reason =
        default_changed || devices_changed ? "device-changed" : "preference";
    auto devices = list_microphones(backend_);
    if (!devices) return check_failed(reason, devices.error());
    if (devices->empty()) return check_failed(reason, std::string(kNoMicrophoneListed));
    auto choice = choose_microphone(*devices, preference);
    if (!choice) return check_failed(reason, choice.error());
    if (same_microphone_name(choice->name, device_status().active_name)) {
      // The open device may now be a fallback for a new preference (or no longer one): the
      // status and the watch for the wanted device's return follow the preference.
      describe_kept_stream(*devices, preference);
      return keep_stream(generation);
    }
    stream_.reset();
    return attempt_open(reason, preference, generation);
  }

  if (stream_) {
    if (clock_.now() < opened_at_ + kShortestStreamLife) return;
    stream_.reset();
    return attempt_open("stream-error", preference, generation);
  }
  // Until a device opens, as after a failed reopen, an attempt every reopen delay.
  if (!last_failure_ || clock_.now() - *last_failure_ >= kReopenDelay) {
    attempt_open(ever_opened_ ? "stream-error" : "launch", preference, generation);
  }
}

void CaptureStream::describe_kept_stream(const std::vector<MicrophoneEntry>& devices,
                                         const std::optional<std::string>& preference) {
  std::lock_guard lock(device_mutex_);
  const OpenDeviceDescription description =
      describe_open_device(devices, preference, device_.active_name);
  device_.status_line = description.status_line;
  device_.fallback = description.fallback;
  open_fallback_ = description.fallback;
}

void CaptureStream::keep_stream(std::uint64_t generation) {
  last_check_failure_.reset();
  default_changed_.store(false);
  devices_changed_.store(false);
  stream_generation_ = generation;
}

void CaptureStream::attempt_open(std::string_view reason,
                                 const std::optional<std::string>& preference,
                                 std::uint64_t generation) {
  const StreamCallbacksFactory callbacks = [this](const InputFormat& format) {
    const std::uint64_t sequence = stream_sequence_.fetch_add(1) + 1;
    alive_.store(true);
    // One conversion buffer per stream: the library calls a stream's callback on one thread.
    auto converted = std::make_shared<std::vector<float>>();
    SampleCallback on_samples = [this, converted, format](const void* data, std::size_t count) {
      convert_samples(format.format, data, count, *converted);
      state_.on_samples(*converted, format.sample_rate, format.channels);
    };
    StreamErrorCallback on_error = [this, sequence](const std::string& error) {
      if (stream_sequence_.load() != sequence) return;
      alive_.store(false);
      state_.on_stream_error(fmt::format("Microphone error: {}", error));
      wake_device_thread();
    };
    return std::make_pair(std::move(on_samples), std::move(on_error));
  };

  auto opened = open_first_candidate(backend_, preference, callbacks);
  if (!opened) {
    last_failure_ = clock_.now();
    log_open_failure(reason, opened.error());
    state_.on_stream_unavailable(take_error_for_failed_open(opened.error()));
    return;
  }

  stream_ = std::move(opened->stream);
  opened_at_ = clock_.now();
  stream_pace_ = StreamPace::Live;  // every stream starts so; the pace follows after the pass
  state_.on_stream_opened(opened->format.sample_rate, opened->format.channels);
  const OpenDeviceDescription description =
      describe_open_device(opened->devices, preference, opened->name);
  {
    std::lock_guard lock(device_mutex_);
    device_ = CaptureDeviceStatus{opened->name, description.status_line, description.fallback};
  }
  // `alive_` was set when this stream's callbacks were made; an error reported since then
  // must still reopen it on the next pass.
  open_fallback_ = description.fallback;
  ever_opened_ = true;
  keep_stream(generation);
  log(fmt::format("warm stream opened/reopened reason={}", reason));
}

void CaptureStream::check_failed(std::string_view reason, const std::string& error) {
  last_check_failure_ = clock_.now();
  log_failure(error,
              fmt::format("warm stream device check failed reason={} err={}", reason, error));
}

void CaptureStream::log_open_failure(std::string_view reason, const std::string& error) {
  log_failure(error, fmt::format("warm stream open failed reason={} err={}", reason, error));
}

void CaptureStream::log_failure(const std::string& error, const std::string& line) {
  const Instant now = clock_.now();
  if (last_logged_error_ == error && now - last_logged_at_ < kRepeatedFailureLogInterval) return;
  last_logged_error_ = error;
  last_logged_at_ = now;
  log(line);
}

std::unique_ptr<CaptureStream> start_capture_stream(AudioBackend& backend,
                                                    std::shared_ptr<WarmChannel> commands,
                                                    std::shared_ptr<Meter> meter,
                                                    CaptureStreamOptions options) {
  return std::make_unique<CaptureStream>(backend, std::move(commands), std::move(meter),
                                         std::move(options));
}

}  // namespace wisp
