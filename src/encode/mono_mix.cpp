/*
 * Averages each group of interleaved channel samples into one mono sample, so a stereo piece of 2n
 * samples becomes n.
 */
#include "encode/mono_mix.h"

#include <algorithm>

namespace wisp {

std::vector<float> mix_to_mono(std::span<const float> samples, std::uint16_t channels) {
  if (channels <= 1) return {samples.begin(), samples.end()};
  std::vector<float> mono;
  mono.reserve((samples.size() + channels - 1) / channels);
  for (std::size_t start = 0; start < samples.size(); start += channels) {
    const std::size_t end = std::min(start + channels, samples.size());
    double sum = 0.0;
    for (std::size_t k = start; k < end; ++k) sum += samples[k];
    // The divisor is the group's real size, not `channels`: 5 stereo samples give 3 outputs, and
    // the lone fifth sample is kept as it is.
    mono.push_back(static_cast<float>(sum / static_cast<double>(end - start)));
  }
  return mono;
}

}  // namespace wisp
