#include "encode/pcm16.h"

#include <algorithm>
#include <cmath>

namespace wisp {

std::int16_t quantize_sample(float sample) {
  if (std::isnan(sample)) return 0;
  // A float times 32767 is exact in double, so the truncation sees the true product.
  const double scaled = static_cast<double>(std::clamp(sample, -1.0f, 1.0f)) * 32767.0;
  return static_cast<std::int16_t>(std::trunc(scaled));
}

std::vector<std::int16_t> quantize(std::span<const float> samples) {
  std::vector<std::int16_t> out;
  out.reserve(samples.size());
  for (const float s : samples) out.push_back(quantize_sample(s));
  return out;
}

}  // namespace wisp
