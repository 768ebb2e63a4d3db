// The capture stream's shared record, behind one lock (the capture lock): the one-second ring,
// the armed take (its buffer and cutting, through TakeCutter), the stream's format, the last
// stream error, the levels and the room's background estimate.
//
// Three threads use it: the audio library's callback thread feeds samples and errors, the
// command thread arms and stops takes, the device thread reports a newly opened stream. Every
// method takes the lock for its whole body and calls nothing outside this record, except the
// take's piece queue and first-sample slot, whose own mutexes are taken inside the capture
// lock. The meter is written here and read elsewhere without a lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/result.h"
#include "warm/capture_handle.h"
#include "warm/captured_audio.h"
#include "warm/sample_ring.h"
#include "warm/take_cutter.h"

namespace wisp {

inline constexpr std::string_view kAudioBufferUnavailable = "The audio buffer was unavailable.";
inline constexpr std::string_view kTakeAlreadyEnded = "This take already ended.";

// Below this block level the room's background estimate follows the block.
inline constexpr float kBackgroundUpdateBelow = 0.02f;
inline constexpr float kInitialBackground = 0.004f;
// A ring last fed longer ago than this holds nothing of the moment before a press (the stream
// stalled without reporting an error, or the computer slept): it is no pre-roll.
inline constexpr std::chrono::seconds kStalePreRoll{1};

// What arming a take hands out; the command thread adds the device's name and notice.
struct ArmedTake {
  std::uint64_t take_id = 0;
  std::uint64_t pre_roll = 0;
  std::shared_ptr<PieceQueue> pieces;
  std::shared_ptr<FirstSampleSlot> first_sample;
};

class CaptureState {
 public:
  // `clock` stamps the first sample of each take; both must outlive the state.
  explicit CaptureState(std::shared_ptr<Meter> meter, Clock& clock = steady_clock());

  // Starts a new take (replacing any armed one) with the ring's samples as its beginning,
  // unless the ring was last fed more than kStalePreRoll ago. Takes are numbered 1, 2, 3 …
  // The stream error is cleared while a stream is open; while none is, the take starts with
  // the reason (see on_stream_unavailable), so that a take that never hears a sample ends
  // with it instead of as an empty recording.
  Result<ArmedTake> arm();

  // Ends take `take_id`: its samples not yet cut into pieces (duration 0), or the stream error
  // when the take collected no samples and the stream failed, or "This take already ended."
  // for any take but the armed one. A second stop of the same take answers with no samples.
  Result<CapturedAudio> stop(std::uint64_t take_id);

  // One delivered buffer, already converted, from a stream of the given format: feeds the
  // ring, the armed take (cutting pieces) and the levels. Dropped while a stream error is
  // recorded.
  void on_samples(std::span<const float> samples, std::uint32_t sample_rate,
                  std::uint16_t channels);

  // The open stream failed: its samples are dropped from now on, and the ring and the meter
  // are emptied, so that nothing heard before the failure can reach a later take.
  void on_stream_error(std::string text);

  // No stream is open after an attempt to open one failed, for `reason` (a sentence for the
  // user). Empties the ring and the meter like a stream error; an armed take without an
  // error of its own takes the reason.
  void on_stream_unavailable(std::string reason);

  // A stream opened in this format: the ring holds one second of it (emptied when the format
  // changed) and the stream error and the unavailable reason are cleared. An armed take in
  // another format is converted to this one and goes on.
  void on_stream_opened(std::uint32_t sample_rate, std::uint16_t channels);

  // Readings for diagnostics and tests.
  float background_level() const;
  float last_level() const;
  std::size_t ring_size() const;
  std::size_t ring_capacity() const;
  std::uint32_t silent_ms() const;  // of the armed take; 0 without one
  std::optional<std::string> stream_error() const;
  // A take is armed (from arm to its stop, or until another arm replaces it).
  bool armed() const;

 private:
  void use_format_locked(std::uint32_t sample_rate, std::uint16_t channels);
  void store_level(float level);
  void feed_idle_locked(std::span<const float> samples);
  void feed_take_locked(std::span<const float> samples);
  void forget_heard_locked();

  std::shared_ptr<Meter> meter_;
  Clock& clock_;

  mutable std::mutex mutex_;
  // Set when an operation failed half-way (out of memory): the record is then untrusted and
  // every later take is refused, as a poisoned lock would be.
  bool broken_ = false;
  SampleRing ring_{16000};
  std::optional<Instant> ring_fed_at_;  // when the newest sample in the ring arrived
  std::uint32_t sample_rate_ = 16000;
  std::uint16_t channels_ = 1;
  std::optional<std::string> stream_error_;
  // Why no stream delivers samples: set when the open stream failed or no stream could be
  // opened, cleared when one opens.
  std::optional<std::string> unavailable_;
  float last_level_ = 0.0f;
  float background_ = kInitialBackground;

  std::optional<TakeCutter> take_;
  std::uint64_t take_id_ = 0;
  std::uint64_t next_take_id_ = 1;
  std::uint64_t pre_roll_ = 0;
  bool first_sample_seen_ = false;
  std::shared_ptr<PieceQueue> pieces_;
  std::shared_ptr<FirstSampleSlot> first_sample_;
  TakeCutter::LevelListener level_listener_;
};

}  // namespace wisp
