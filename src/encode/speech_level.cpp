#include "encode/speech_level.h"

#include <algorithm>
#include <cmath>

namespace wisp {
namespace {

constexpr double kTargetPeak = 0.72;
constexpr float kMinPeak = 0.001f;
constexpr double kMinGain = 1.0;
constexpr double kMaxGain = 6.0;
// Below this the change would not be audible; leave the samples bit for bit as they came.
constexpr double kMinUsefulGain = 1.001;

}  // namespace

float peak_level(std::span<const float> samples) {
  float peak = 0.0f;
  for (const float s : samples) {
    const float magnitude = std::fabs(s);
    if (magnitude > peak) peak = magnitude;  // false for NaN
  }
  return peak;
}

double level_gain(float peak) {
  if (!(peak >= kMinPeak)) return kMinGain;
  return std::clamp(kTargetPeak / peak, kMinGain, kMaxGain);
}

double raise_gain(std::span<const float> samples) {
  const double gain = level_gain(peak_level(samples));
  return gain <= kMinUsefulGain ? 1.0 : gain;
}

void raise_level(std::span<float> samples) {
  const double gain = raise_gain(samples);
  if (gain == 1.0) return;
  for (float& s : samples) s = raised_sample(s, gain);
}

}  // namespace wisp
