// Mixes interleaved audio down to one channel for the upload encoding.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace wisp {

// One channel: the samples unchanged. More channels: each group of `channels` samples becomes
// their mean; a short last group is averaged over the samples it has. `channels` must not be 0.
std::vector<float> mix_to_mono(std::span<const float> samples, std::uint16_t channels);

}  // namespace wisp
