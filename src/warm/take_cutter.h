// The take side of the capture stream's block processing, free of any platform: it keeps the
// armed take's buffer, measures each block of samples, counts the current quiet run and cuts
// the take into overlapping pieces at pauses (or when a piece grows too long), so that pieces
// can be transcribed while the user is still speaking.
//
// The capture stream owns one cutter per armed take and calls it under its capture lock from
// the audio callback; the ring, the background estimate (updated only while no take is armed),
// the meter and the piece queue stay with the stream. Not thread-safe on its own.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "warm/captured_audio.h"

namespace wisp {

// Samples (interleaved, so frames × channels) measured together for one level reading.
inline constexpr std::size_t kBlockSize = 480;
// A quiet run this long is a pause, where a piece may be cut.
inline constexpr std::chrono::milliseconds kPause{280};
// From this length on, a piece is cut at the next pause.
inline constexpr std::chrono::milliseconds kSoftPiece{20000};
// At this length a piece is cut whatever the speech is doing.
inline constexpr std::chrono::milliseconds kHardPiece{30000};
// Audio shared by consecutive pieces, so no word is lost at a cut.
inline constexpr std::chrono::milliseconds kOverlap{800};

// Root-mean-square of the block; 0 for an empty block.
float block_level(std::span<const float> block);

// Length of a block of `samples` interleaved samples in whole milliseconds (rounded down);
// the rate and channel count count as at least 1.
std::uint32_t block_ms(std::size_t samples, std::uint32_t sample_rate, std::uint16_t channels);

// The level below which a block is quiet during a take: speech_threshold (audio_level.h), the
// same level the upload encoder trims to.
float quiet_threshold(float background_level);

// Hands each block of a delivered buffer to `process`: full blocks of kBlockSize samples,
// then the last partial one when samples are left over. A template, so that the audio
// callback allocates nothing for it.
template <class Process>
void for_each_block(std::span<const float> samples, Process&& process) {
  while (!samples.empty()) {
    const std::size_t n = std::min(kBlockSize, samples.size());
    process(samples.first(n));
    samples = samples.subspan(n);
  }
}

class TakeCutter {
 public:
  // Called with the level of every block, in order (the capture stream feeds its meter).
  using LevelListener = std::function<void(float)>;

  // A take of the stream's format; `pre_roll` (the ring's samples when the take was armed)
  // starts the take buffer. The background level stays fixed for the take.
  TakeCutter(std::uint32_t sample_rate, std::uint16_t channels, float background_level,
             std::vector<float> pre_roll = {});

  // Appends one delivered buffer of interleaved samples block by block and returns the pieces
  // cut from it, oldest first. Each piece is the whole take buffer at the cut, with its
  // duration; the buffer then restarts with the last kOverlap of audio.
  std::vector<CapturedAudio> append(std::span<const float> samples,
                                    const LevelListener& on_level = nullptr);

  // The audio not yet handed out (duration 0, as audio returned at stop); the buffer is empty
  // afterwards.
  CapturedAudio take_remaining();

  // A piece was cut and no block since then was loud: the buffer holds only the end of the
  // last piece (the overlap) and quiet. Transcribing it would only repeat that piece's last
  // words or invent some in the quiet.
  bool only_repeats_last_piece() const { return cut_ && !loud_since_cut_; }
  bool has_cut() const { return cut_; }

  // The stream reopened in another format: the buffer is converted to it and the take goes
  // on, with its quiet run and its pieces' overlap intact.
  void change_format(std::uint32_t sample_rate, std::uint16_t channels);

  std::uint32_t silent_ms() const { return silent_ms_; }
  std::size_t buffered_samples() const { return buffer_.size(); }
  float last_level() const { return last_level_; }

 private:
  void process_block(std::span<const float> block, std::vector<CapturedAudio>& pieces);
  // Length of the take buffer in whole milliseconds.
  std::uint64_t buffered_ms() const;
  std::size_t overlap_samples() const;

  std::uint32_t sample_rate_;
  std::uint16_t channels_;
  float background_level_;
  float threshold_;
  std::vector<float> buffer_;
  std::uint32_t silent_ms_ = 0;
  float last_level_ = 0.0f;
  bool cut_ = false;             // a piece was handed out
  bool loud_since_cut_ = false;  // a block at or above the threshold followed the last cut
};

}  // namespace wisp
