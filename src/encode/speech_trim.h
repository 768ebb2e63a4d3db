// Finds the speech in a mono piece so that the silence before and after it is not uploaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "warm/audio_level.h"  // speech_threshold: the level a 20 ms frame must reach

namespace wisp {

// The half-open range of samples to keep.
struct KeptRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const KeptRange&) const = default;
};

// The speech of `mono` with 160 ms of margin before it and three frames plus 160 ms after it, or
// nothing when no two consecutive 20 ms frames are voiced (a one-frame signal only needs its frame
// voiced). `sample_rate` must be at least 50.
std::optional<KeptRange> find_speech(std::span<const float> mono, std::uint32_t sample_rate,
                                     float background_level);

}  // namespace wisp
