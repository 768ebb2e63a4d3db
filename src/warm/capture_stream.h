// The warm capture stream: one microphone stream kept open for the whole run, so that a take
// starts the moment the hotkey goes down and includes the second before it.
//
// Two threads carry it. `wisp-warm` serves the capture command channel (SetMicrophone, Arm,
// Stop) one message at a time. `wisp-warm-io` opens the microphone at once and then watches it:
// it reopens the stream when it fails, when the system default changes, when the preference
// picks another device, or, while a fallback device is in use, when devices come and go; failed
// attempts, and device checks whose listing failed, are retried after kReopenDelay (in the
// .cpp). It sleeps until one of those has news for it (a device notification, a stream error, a
// new preference, an arm or a stop, a read of an idle stream's meter) or a retry falls due, so
// a healthy stream costs no wake-ups. The audio library's callback thread feeds the capture
// state. (On Windows the backend runs its own COM and notification threads, so the device
// thread pumps no window messages.)
//
// The device thread also sets the stream's pace. While no take is armed and nobody reads the
// meter, the stream idles on large buffers; the ring still holds the last second, and what the
// system holds back arrives with the next buffer, after the ring's samples. An Arm wakes the
// device thread at once to make the stream live, so the held audio follows the pre-roll
// straight away and the take goes on in small buffers; a Stop and a meter
// unread for a second let it idle again.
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

  // True while the device thread sleeps with nothing to do before a wake or its next retry,
  // so that a caller can wait until it has dealt with a change.
  bool device_loop_at_rest() const;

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
  // Has the device thread make a pass now.
  void wake_device_thread();
  // When the next pass is due without a wake (none: only a wake brings it).
  std::optional<Instant> next_pass_due() const;
  std::uint64_t preference_generation() const;
  // Sleeps until a wake or `due`; false once stopping.
  bool rest(std::optional<Instant> due);
  // A read of the meter: noted for the pace, and a wake while the stream idles.
  void on_meter_read();
  // Whether the meter was read lately enough to count as watched; with wake_mutex_ held.
  bool meter_watched(Instant now) const;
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

  // The device thread's own.
  std::unique_ptr<AudioStream> stream_;
  Instant opened_at_{};
  StreamPace stream_pace_ = StreamPace::Live;
  bool ever_opened_ = false;
  bool open_fallback_ = false;
  std::uint64_t stream_generation_ = 0;
  std::optional<Instant> last_failure_;
  std::optional<Instant> last_check_failure_;
  std::optional<std::string> last_logged_error_;
  Instant last_logged_at_{};

  // What wakes the device thread, and what it knows of meter reads.
  mutable std::mutex wake_mutex_;
  std::condition_variable wake_cv_;
  bool stopping_ = false;
  bool wake_ = false;
  bool resting_ = false;
  std::optional<Instant> rest_until_;
  std::optional<Instant> meter_read_at_;
  bool wake_on_meter_read_ = false;  // the stream idles: a read makes it live
  std::thread command_thread_;
};

// Starts `wisp-warm` (which starts `wisp-warm-io`) on `commands`; the stream begins opening the
// microphone at once. The meter receives every block's level.
std::unique_ptr<CaptureStream> start_capture_stream(AudioBackend& backend,
                                                    std::shared_ptr<WarmChannel> commands,
                                                    std::shared_ptr<Meter> meter,
                                                    CaptureStreamOptions options = {});

}  // namespace wisp
