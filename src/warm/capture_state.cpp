#include "warm/capture_state.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace wisp {

CaptureState::CaptureState(std::shared_ptr<Meter> meter, Clock& clock)
    : meter_(std::move(meter)),
      clock_(clock),
      level_listener_([this](float level) { store_level(level); }) {}

Result<ArmedTake> CaptureState::arm() {
  std::lock_guard lock(mutex_);
  if (broken_) return fail(std::string(kAudioBufferUnavailable));
  try {
    stream_error_ = unavailable_;
    take_id_ = next_take_id_++;
    pieces_ = std::make_shared<PieceQueue>();
    first_sample_ = std::make_shared<FirstSampleSlot>();
    first_sample_seen_ = false;
    if (ring_fed_at_ && clock_.now() - *ring_fed_at_ > kStalePreRoll) ring_.clear();
    pre_roll_ = ring_.size();
    take_.emplace(sample_rate_, channels_, background_, ring_.copy());
    return ArmedTake{take_id_, pre_roll_, pieces_, first_sample_};
  } catch (const std::exception&) {
    broken_ = true;
    take_.reset();
    return fail(std::string(kAudioBufferUnavailable));
  }
}

Result<CapturedAudio> CaptureState::stop(std::uint64_t take_id) {
  std::lock_guard lock(mutex_);
  if (broken_) return fail(std::string(kAudioBufferUnavailable));
  if (take_id != take_id_) return fail(std::string(kTakeAlreadyEnded));

  std::vector<float> samples;
  bool heard = false;
  if (take_) {
    heard = take_->has_cut();
    // What is left after the last piece's overlap, if only quiet, goes nowhere.
    if (!take_->only_repeats_last_piece()) samples = take_->take_remaining().samples;
    heard = heard || !samples.empty();
  }
  take_.reset();
  std::optional<std::string> error = std::exchange(stream_error_, std::nullopt);
  if (error && !heard) return fail(std::move(*error));
  return CapturedAudio{std::move(samples), 0, sample_rate_, background_, channels_};
}

void CaptureState::on_samples(std::span<const float> samples, std::uint32_t sample_rate,
                              std::uint16_t channels) {
  std::lock_guard lock(mutex_);
  if (broken_ || stream_error_ || samples.empty()) return;
  try {
    use_format_locked(sample_rate, channels);
    ring_.push(samples);
    ring_fed_at_ = clock_.now();
    if (take_) {
      feed_take_locked(samples);
    } else {
      feed_idle_locked(samples);
    }
  } catch (const std::exception&) {
    broken_ = true;
  }
}

void CaptureState::feed_idle_locked(std::span<const float> samples) {
  for_each_block(samples, [this](std::span<const float> block) {
    const float level = block_level(block);
    store_level(level);
    if (level < kBackgroundUpdateBelow) background_ = 0.1f * level + 0.9f * background_;
  });
}

void CaptureState::feed_take_locked(std::span<const float> samples) {
  if (!first_sample_seen_) {
    first_sample_seen_ = true;
    first_sample_->set_if_empty(clock_.now());
  }
  for (CapturedAudio& piece : take_->append(samples, level_listener_)) {
    pieces_->push(std::move(piece));
  }
}

void CaptureState::on_stream_error(std::string text) {
  std::lock_guard lock(mutex_);
  unavailable_ = text;
  stream_error_ = std::move(text);
  forget_heard_locked();
}

void CaptureState::on_stream_unavailable(std::string reason) {
  std::lock_guard lock(mutex_);
  // The error that ended the stream says more than the failure to replace it.
  if (!stream_error_) stream_error_ = reason;
  unavailable_ = std::move(reason);
  forget_heard_locked();
}

// Samples from before a lost stream are no pre-roll for a take that starts later (possibly
// minutes later), and the meter must not show the last level heard for ever.
void CaptureState::forget_heard_locked() {
  ring_.clear();
  store_level(0.0f);
}

void CaptureState::on_stream_opened(std::uint32_t sample_rate, std::uint16_t channels) {
  std::lock_guard lock(mutex_);
  try {
    use_format_locked(sample_rate, channels);
  } catch (const std::exception&) {
    broken_ = true;
  }
  stream_error_.reset();
  unavailable_.reset();
}

void CaptureState::use_format_locked(std::uint32_t sample_rate, std::uint16_t channels) {
  sample_rate = std::max<std::uint32_t>(sample_rate, 1);
  channels = std::max<std::uint16_t>(channels, 1);
  const std::size_t capacity = static_cast<std::size_t>(sample_rate) * channels;
  if (sample_rate == sample_rate_ && channels == channels_) {
    ring_.set_capacity(capacity);
    return;
  }
  // Samples of two formats never share a buffer. The take so far is converted rather than
  // closed as a piece of its own: a piece ended at the switch would lose the overlap that
  // keeps a word spanning it, and one cut just after another would be little but overlap.
  if (take_) take_->change_format(sample_rate, channels);
  sample_rate_ = sample_rate;
  channels_ = channels;
  ring_.clear();
  ring_.set_capacity(capacity);
}

void CaptureState::store_level(float level) {
  last_level_ = level;
  if (meter_) meter_->store(level);
}

float CaptureState::background_level() const {
  std::lock_guard lock(mutex_);
  return background_;
}

float CaptureState::last_level() const {
  std::lock_guard lock(mutex_);
  return last_level_;
}

std::size_t CaptureState::ring_size() const {
  std::lock_guard lock(mutex_);
  return ring_.size();
}

std::size_t CaptureState::ring_capacity() const {
  std::lock_guard lock(mutex_);
  return ring_.capacity();
}

std::uint32_t CaptureState::silent_ms() const {
  std::lock_guard lock(mutex_);
  return take_ ? take_->silent_ms() : 0;
}

bool CaptureState::armed() const {
  std::lock_guard lock(mutex_);
  return take_.has_value();
}

std::optional<std::string> CaptureState::stream_error() const {
  std::lock_guard lock(mutex_);
  return stream_error_;
}

}  // namespace wisp
