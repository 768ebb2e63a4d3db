// Raises quiet speech towards a standard peak before upload. Speech is only ever made louder.
#pragma once

#include <span>

namespace wisp {

// The largest absolute sample, NaN ignored; 0 for no samples.
float peak_level(std::span<const float> samples);

// The factor that brings `peak` to kTargetPeak, kept within kMinGain to kMaxGain; 1 for a
// peak below kMinPeak (the constants are in the .cpp).
double level_gain(float peak);

// Multiplies the samples by the gain of their peak, limited to -1..1, when that gain is above
// kMinUsefulGain; otherwise leaves them as they are.
void raise_level(std::span<float> samples);

}  // namespace wisp
