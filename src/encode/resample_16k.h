// Brings mono audio of any rate to the 16 kHz the transcription models take.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace wisp {

inline constexpr std::uint32_t kUploadSampleRate = 16000;

// 16 kHz: unchanged. Lower rates: linear interpolation. Higher rates: each output sample is the
// mean of the input samples it covers (a box filter). `sample_rate` must not be 0.
std::vector<float> resample_to_16k(std::span<const float> mono, std::uint32_t sample_rate);

}  // namespace wisp
