// What the capture stream hands the controller when a take is armed: the take's id for
// `Stop`, and the shared pieces the stream fills while the take records (the meter, the queue
// of cut pieces, the moment the first new sample arrived).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "warm/captured_audio.h"

namespace wisp {

// The latest block level, written by the audio callback and read without a lock.
using Meter = std::atomic<float>;

// Pieces cut from one take, oldest first. The stream pushes from its audio callback; the
// controller drains.
class PieceQueue {
 public:
  void push(CapturedAudio piece) {
    std::lock_guard lock(mutex_);
    pieces_.push_back(std::move(piece));
  }
  // Every queued piece, in order; the queue is empty afterwards.
  std::vector<CapturedAudio> drain() {
    std::lock_guard lock(mutex_);
    std::vector<CapturedAudio> out(std::make_move_iterator(pieces_.begin()),
                                   std::make_move_iterator(pieces_.end()));
    pieces_.clear();
    return out;
  }

 private:
  std::mutex mutex_;
  std::deque<CapturedAudio> pieces_;
};

// When the first sample recorded after the press arrived, set once per take.
class FirstSampleSlot {
 public:
  void set_if_empty(Instant at) {
    std::lock_guard lock(mutex_);
    if (!at_) at_ = at;
  }
  std::optional<Instant> get() const {
    std::lock_guard lock(mutex_);
    return at_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<Instant> at_;
};

struct CaptureHandle {
  std::string active_name;  // the device whose stream is open
  // The device status line, or "Microphone reconnecting" when no device opened yet; the
  // controller logs it.
  std::string notice;
  std::shared_ptr<Meter> meter;
  std::shared_ptr<PieceQueue> pieces;
  std::shared_ptr<FirstSampleSlot> first_sample;
  std::uint64_t take_id = 0;       // passed back in Stop
  std::uint64_t pre_roll = 0;      // samples from before the press at the start of the take
  bool fallback = false;           // the open device is not the wanted one
};

}  // namespace wisp
