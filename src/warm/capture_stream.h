// The warm capture stream: one microphone stream kept open for the whole run, so that a take
// starts the moment the hotkey goes down and includes the second before it.
//
// Two threads carry it. `wisp-warm` serves the capture command channel (SetMicrophone, Arm,
// Stop) one message at a time. `wisp-warm-io` opens the microphone at once and then, every
// pass (kDevicePassPeriod in the .cpp), watches it: it reopens the stream when it fails, when
// the system default changes, when the preference picks another device, or, while a fallback
// device is in use, when devices come and go; failed attempts, and device checks whose listing
// failed, are retried after kReopenDelay. The audio library's callback thread feeds the
// capture state. (On Windows the backend runs its own COM and notification threads, so the
// device thread pumps no window messages.)
//
// The device thread also sets the stream's pace. While no take is armed and nobody reads the
// meter, the stream idles on large buffers (ten wake-ups a second instead of a hundred); the
// ring still holds the last second, and what the system holds back arrives with the next
// buffer, after the ring's samples. An Arm wakes the device thread at once to make the stream
// live, so the held audio follows the pre-roll straight away and the take goes on in small
// buffers; a Stop (after its reply) and a meter unread for a second let it idle again.
//
// Start it once with start_capture_stream; destroying the returned object closes the command
// channel, stops both threads and closes the stream.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/audio_backend.h"
#include "audio/microphone_list.h"
#include "base/clock.h"
#include "warm/capture_handle.h"
#include "warm/capture_state.h"
#include "warm/warm_command.h"

namespace wisp {

inline constexpr std::string_view kMicrophoneReconnecting = "Microphone reconnecting";

// The device the stream has open, as the device thread last published it.
struct CaptureDeviceStatus {
  std::string active_name;  // empty until a device first opened
  // "Jack Mic", "Microphone Array · system default", "Using … isn't available." …
  std::string status_line;
  bool fallback = false;  // the open device is not the wanted one
};

struct CaptureStreamOptions {
  // Info lines for the program's log; when empty they go to standard error as "info {}".
  std::function<void(const std::string&)> log_info;
  // The device loop's passes, its retry delay, the log throttle and the take's first-sample
  // instant. Must outlive the stream.
  Clock* clock = nullptr;  // none: the steady clock
};

class CaptureStream {
 public:
  // Use start_capture_stream. `backend` must outlive the stream.
  CaptureStream(AudioBackend& backend, std::shared_ptr<WarmChannel> commands,
                std::shared_ptr<Meter> meter, CaptureStreamOptions options);
  ~CaptureStream();
  CaptureStream(const CaptureStream&) = delete;
  CaptureStream& operator=(const CaptureStream&) = delete;

  CaptureDeviceStatus device_status() const;

  // Passes of the device loop completed so far, so that a caller can wait until the loop has
  // looked at a change.
  std::uint64_t device_passes() const { return passes_.load(); }

 private:
  void serve_commands();
  void serve(const SetMicrophone& command);
  void serve(const Arm& command);
  void serve(const Stop& command);
  void update_preference(const std::optional<std::string>& name);

  void run_device_loop();
  void device_pass();
  void describe_kept_stream(const std::vector<MicrophoneEntry>& devices,
                            const std::optional<std::string>& preference);
  void keep_stream(std::uint64_t generation);
  void attempt_open(std::string_view reason, const std::optional<std::string>& preference,
                    std::uint64_t generation);
  // A pending device change could not be checked: listing failed, found nothing, or gave no
  // choice. Noted for the retry delay and logged like an open failure.
  void check_failed(std::string_view reason, const std::string& error);
  void log_open_failure(std::string_view reason, const std::string& error);
  // Logs `line` unless the same error was logged less than kRepeatedFailureLogInterval ago.
  void log_failure(const std::string& error, const std::string& line);
  // Sets the stream's pace for what is listening: a take, or a meter read lately.
  void update_pace();
  // Has the device thread look at the pace now rather than at its next pass.
  void wake_for_pace();
  enum class Wake { Deadline, Pace, Stopping };
  Wake sleep_until(Instant deadline);
  void log(const std::string& line);

  AudioBackend& backend_;
  const std::shared_ptr<WarmChannel> commands_;
  const std::shared_ptr<Meter> meter_;
  Clock& clock_;
  std::function<void(const std::string&)> log_info_;
  CaptureState state_;

  // Device state. The preference and its generation change on the command thread.
  mutable std::mutex preference_mutex_;
  std::optional<std::string> preference_;
  std::uint64_t preference_generation_ = 0;
  // Written by the backend's notification thread.
  std::atomic<bool> default_changed_{false};
  std::atomic<bool> devices_changed_{false};
  // Published by the device thread.
  mutable std::mutex device_mutex_;
  CaptureDeviceStatus device_;
  // False once the open stream reported an error; each stream's error callback compares its
  // sequence number so that a late error of an earlier stream is ignored.
  std::atomic<bool> alive_{false};
  std::atomic<std::uint64_t> stream_sequence_{0};
  std::atomic<std::uint64_t> passes_{0};

  // The device thread's own.
  std::unique_ptr<AudioStream> stream_;
  StreamPace stream_pace_ = StreamPace::Live;
  std::uint64_t meter_reads_seen_ = 0;
  std::optional<Instant> meter_read_at_;  // when the device thread last saw the meter read
  bool ever_opened_ = false;
  bool open_fallback_ = false;
  std::uint64_t stream_generation_ = 0;
  std::optional<Instant> last_failure_;
  std::optional<Instant> last_check_failure_;
  std::optional<std::string> last_logged_error_;
  Instant last_logged_at_{};

  std::mutex stop_mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  bool pace_wake_ = false;
  std::thread command_thread_;
};

// Starts `wisp-warm` (which starts `wisp-warm-io`) on `commands`; the stream begins opening the
// microphone at once. The meter receives every block's level.
std::unique_ptr<CaptureStream> start_capture_stream(AudioBackend& backend,
                                                    std::shared_ptr<WarmChannel> commands,
                                                    std::shared_ptr<Meter> meter,
                                                    CaptureStreamOptions options = {});

}  // namespace wisp
