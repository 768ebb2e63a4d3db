/*
 * Trims a mono piece to its speech. Each 20 ms frame counts as voiced when its RMS reaches the
 * threshold derived from the background level. The span runs from the first to the last pair of
 * consecutive voiced frames, widened by margins.
 */
#include "encode/speech_trim.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace wisp {
namespace {

constexpr std::uint32_t kFramesPerSecond = 50;  // 20 ms frames
constexpr std::uint64_t kMarginMs = 160;
constexpr std::size_t kTrailingFrames = 3;

std::vector<bool> voiced_frames(std::span<const float> mono, std::size_t frame_length,
                                double threshold) {
  std::vector<bool> voiced;
  voiced.reserve(mono.size() / frame_length + 1);
  for (std::size_t start = 0; start < mono.size(); start += frame_length) {
    const std::size_t length = std::min(frame_length, mono.size() - start);
    voiced.push_back(rms_level(mono.subspan(start, length)) >= threshold);
  }
  return voiced;
}

}  // namespace

std::optional<KeptRange> find_speech(std::span<const float> mono, std::uint32_t sample_rate,
                                     float background_level) {
  // At 48 kHz a frame is 960 samples; a rate below 50 gives 0 and no result.
  const std::size_t frame_length = sample_rate / kFramesPerSecond;
  if (mono.empty() || frame_length == 0) return std::nullopt;
  const std::vector<bool> voiced =
      voiced_frames(mono, frame_length, speech_threshold(background_level));
  // voiced has at least one entry because mono is not empty, so this cannot wrap.
  const std::size_t last = voiced.size() - 1;

  std::size_t first_speech = 0;
  std::size_t last_speech = 0;
  if (voiced.size() == 1) {
    if (!voiced[0]) return std::nullopt;
  } else {
    std::size_t k = 0;
    while (k < last && !(voiced[k] && voiced[k + 1])) ++k;
    if (k == last) return std::nullopt;
    first_speech = k;
    // A pair exists, so the backward scan stops at or after it.
    std::size_t e = last;
    while (!(voiced[e - 1] && voiced[e])) --e;
    last_speech = e;
  }

  const std::size_t margin = static_cast<std::size_t>(sample_rate * kMarginMs / 1000);
  const std::size_t speech_begin = first_speech * frame_length;
  // The tail runs three frames past the last pair, capped at the final frame. At 16 kHz with
  // last_speech 10, the range ends at (13 + 1) × 320 + 2560 = 7040 samples.
  const std::size_t tail_frame = std::min(last_speech + kTrailingFrames, last);
  KeptRange kept;
  kept.begin = speech_begin > margin ? speech_begin - margin : 0;
  kept.end = std::min((tail_frame + 1) * frame_length + margin, mono.size());
  if (kept.begin >= kept.end) return std::nullopt;
  return kept;
}

}  // namespace wisp
