/*
 * Measures blocks against a quiet threshold fixed for the take, counts the current quiet run and
 * cuts the buffered take into pieces. append grows the buffer with each block before
 * process_block, so the cut decision counts that block's length, then reports the block's level. A
 * cut hands out the whole buffer and keeps its last kOverlap of audio as the start of the next
 * piece.
 */
#include "warm/take_cutter.h"

#include "warm/audio_level.h"
#include "warm/sample_conversion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace wisp {
float block_level(std::span<const float> block) { return static_cast<float>(rms_level(block)); }

// Worked: 480 samples of 48 kHz stereo are 240 frames, 5 ms; a single sample is 0 ms. The result
// is capped at the uint32 maximum.
std::uint32_t block_ms(std::size_t samples, std::uint32_t sample_rate, std::uint16_t channels) {
  const std::uint64_t rate = std::max<std::uint32_t>(sample_rate, 1);
  const std::uint64_t frames = samples / std::max<std::uint16_t>(channels, 1);
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(frames * 1000 / rate, std::numeric_limits<std::uint32_t>::max()));
}

float quiet_threshold(float background_level) {
  return static_cast<float>(speech_threshold(background_level));
}

TakeCutter::TakeCutter(std::uint32_t sample_rate, std::uint16_t channels, float background_level,
                       std::vector<float> pre_roll)
    : sample_rate_(std::max<std::uint32_t>(sample_rate, 1)),
      channels_(std::max<std::uint16_t>(channels, 1)),
      background_level_(background_level),
      threshold_(quiet_threshold(background_level)),
      buffer_(std::move(pre_roll)) {}

std::vector<CapturedAudio> TakeCutter::append(std::span<const float> samples,
                                              const LevelListener& on_level) {
  std::vector<CapturedAudio> pieces;
  for_each_block(samples, [&](std::span<const float> block) {
    buffer_.insert(buffer_.end(), block.begin(), block.end());
    process_block(block, pieces);
    if (on_level) on_level(last_level_);
  });
  return pieces;
}

void TakeCutter::process_block(std::span<const float> block, std::vector<CapturedAudio>& pieces) {
  last_level_ = block_level(block);
  if (last_level_ < threshold_) {
    // Lifted to 1 ms so even a tiny quiet block moves the run toward a pause.
    const std::uint32_t ms =
        std::max<std::uint32_t>(block_ms(block.size(), sample_rate_, channels_), 1);
    // The sum saturates, so a very long quiet run stays at the maximum instead of wrapping to a
    // small number.
    silent_ms_ = ms > std::numeric_limits<std::uint32_t>::max() - silent_ms_
                     ? std::numeric_limits<std::uint32_t>::max()
                     : silent_ms_ + ms;
  } else {
    silent_ms_ = 0;
    loud_since_cut_ = true;
  }
  const bool pause = silent_ms_ >= kPause.count();

  const std::uint64_t t = buffered_ms();
  // Due at 30 s in any case, or from 20 s once the quiet run reaches 280 ms.
  const bool due = t >= static_cast<std::uint64_t>(kHardPiece.count()) ||
                   (t >= static_cast<std::uint64_t>(kSoftPiece.count()) && pause);
  const std::size_t overlap = overlap_samples();
  // A cut needs more than the overlap in the buffer, so that the tail copied below starts inside
  // it.
  if (!due || buffer_.size() <= overlap) return;

  std::vector<float> next(buffer_.end() - static_cast<std::ptrdiff_t>(overlap), buffer_.end());
  // The piece takes the whole buffer, including the previous piece's overlap at its front; the
  // buffer restarts with the copied tail.
  pieces.push_back(CapturedAudio{std::exchange(buffer_, std::move(next)), t, sample_rate_,
                                 background_level_, channels_});
  // The quiet run restarts with the new piece, so a pause must build up again after the overlap.
  silent_ms_ = 0;
  cut_ = true;
  loud_since_cut_ = false;
}

CapturedAudio TakeCutter::take_remaining() {
  return CapturedAudio{std::exchange(buffer_, {}), 0, sample_rate_, background_level_, channels_};
}

void TakeCutter::change_format(std::uint32_t sample_rate, std::uint16_t channels) {
  sample_rate = std::max<std::uint32_t>(sample_rate, 1);
  channels = std::max<std::uint16_t>(channels, 1);
  if (sample_rate == sample_rate_ && channels == channels_) return;
  buffer_ = change_sample_format(buffer_, sample_rate_, channels_, sample_rate, channels);
  sample_rate_ = sample_rate;
  channels_ = channels;
}

std::uint64_t TakeCutter::buffered_ms() const {
  // 96000 samples at 48 kHz stereo are 1000 ms; each division rounds down.
  return static_cast<std::uint64_t>(buffer_.size()) / channels_ * 1000 / sample_rate_;
}

std::size_t TakeCutter::overlap_samples() const {
  // 2 channels at 48 kHz give 76800 samples for the 800 ms overlap.
  return static_cast<std::size_t>(static_cast<std::uint64_t>(channels_) * sample_rate_ *
                                  static_cast<std::uint64_t>(kOverlap.count()) / 1000);
}

}  // namespace wisp
