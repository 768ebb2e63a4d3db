// Turns float samples into the signed 16-bit samples of the upload files.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace wisp {

// Limited to -1..1, scaled by 32767 and truncated toward zero; NaN becomes 0. The most negative
// value is therefore -32767.
std::int16_t quantize_sample(float sample);

std::vector<std::int16_t> quantize(std::span<const float> samples);

}  // namespace wisp
