// The record that says where the current take stands, guarded by AppState's take lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "warm/capture_handle.h"

namespace wisp {

enum class TakePhase { Idle, Arming, Recording, Busy };

// "idle", "arming", "recording" or "busy".
std::string_view take_phase_label(TakePhase phase);

// The level ticker's stop signal, set before Stop is sent.
class TickerStop {
 public:
  void stop() { stopped_.store(true); }
  bool stopped() const { return stopped_.load(); }

 private:
  std::atomic<bool> stopped_{false};
};

// The capture stream's handle plus what the controller adds to it.
struct ActiveCapture {
  CaptureHandle handle;
  // Stopped before Stop is sent; the level ticker ends when it sees it.
  std::shared_ptr<TickerStop> stop_flag = std::make_shared<TickerStop>();
  Instant recording_started{};     // when the handle arrived
  std::uint64_t open_wait_ms = 0;  // from sending Arm to receiving the handle
  std::uint64_t generation = 0;    // the take it records
};

struct TakeControl {
  TakePhase phase = TakePhase::Idle;
  std::optional<ActiveCapture> capture;
  std::optional<std::string> take_id;
  std::optional<Instant> pressed_at;
  std::optional<Instant> released_at;
  // Incremented when a take or a paste-again begins; delayed actions of older ones do
  // nothing.
  std::uint64_t generation = 0;
  std::uint64_t held_ms = 0;             // press to release, measured at the release
  std::uint64_t keydown_overlay_ms = 0;  // press until the overlay showed "recording"
  bool release_pending = false;          // released while arming
  bool hands_free = false;
  bool tap_pending = false;  // a short tap ended the press; the tap window is open
  bool short_tap = false;    // the last release came under 240 ms after its press
  // The error the last take ended with, until it is dismissed or the next take begins. Kept
  // with the generation so that an older take's failure never replaces a newer take's state.
  std::optional<std::string> last_error;
};

}  // namespace wisp
