// Raises quiet speech towards a standard peak before upload. Speech is only ever made louder.
#pragma once

#include <algorithm>
#include <span>

namespace wisp {

// The largest absolute sample, NaN ignored; 0 for no samples.
float peak_level(std::span<const float> samples);

// The factor that brings `peak` to kTargetPeak, kept within kMinGain to kMaxGain; 1 for a
// peak below kMinPeak (the constants are in the .cpp).
double level_gain(float peak);

// The gain raise_level applies to these samples: that of their peak when it is above
// kMinUsefulGain, else exactly 1 (the samples are left as they are).
double raise_gain(std::span<const float> samples);

// One sample multiplied by `gain` and limited to -1..1, as raise_level does it; unchanged for a
// gain of 1.
inline float raised_sample(float sample, double gain) {
  if (gain == 1.0) return sample;
  return std::clamp(static_cast<float>(sample * gain), -1.0f, 1.0f);
}

// Multiplies the samples by the gain of their peak, limited to -1..1, when that gain is above
// kMinUsefulGain; otherwise leaves them as they are.
void raise_level(std::span<float> samples);

}  // namespace wisp
