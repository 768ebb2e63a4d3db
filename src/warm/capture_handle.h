// What the capture stream hands the controller when a take is armed: the take's id for
// `Stop`, and the shared pieces the stream fills while the take records (the meter, the queue
// of cut pieces, the moment the first new sample arrived).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "warm/captured_audio.h"

namespace wisp {

// The latest block level, written by the audio callback without a lock. A meter that
// someone reads (the settings page polls it, a take's ticker shows it) is watched, and the
// stream then delivers in small buffers so that it moves smoothly; a meter nobody reads lets the
// stream idle on large ones. The stream learns of reads through the read hook.
class Meter {
 public:
  explicit Meter(float level = 0.0f) : level_(level) {}
  float load() const {
    {
      std::lock_guard lock(hook_mutex_);
      if (on_read_) on_read_();
    }
    return level_.load(std::memory_order_relaxed);
  }
  void store(float level) { level_.store(level, std::memory_order_relaxed); }
  // Runs `on_read` on the reader's thread at every load() from now on (empty: none); it must
  // be quick and must not read the meter. Once this returns, an earlier hook no longer runs.
  void set_read_hook(std::function<void()> on_read) {
    std::lock_guard lock(hook_mutex_);
    on_read_ = std::move(on_read);
  }

 private:
  std::atomic<float> level_;
  mutable std::mutex hook_mutex_;
  std::function<void()> on_read_;
};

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
