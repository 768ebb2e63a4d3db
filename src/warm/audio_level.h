// The level rules shared by the capture stream (quiet blocks, pauses) and the upload
// encoder (where speech starts and ends), so both hear the room the same way.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>

namespace wisp {

// Root mean square of the samples; 0 for none.
inline double rms_level(std::span<const float> samples) {
  if (samples.empty()) return 0.0;
  double sum = 0.0;
  for (const float sample : samples) sum += static_cast<double>(sample) * sample;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

// The level that counts as sound rather than room: kFloor above the background scaled by
// kPerBackground, kept within kFloor to kCeiling, so that a noisy room cannot raise it past
// a quiet voice. A negative or NaN background counts as silence.
inline double speech_threshold(float background_level) {
  constexpr double kPerBackground = 3.2;
  constexpr double kFloor = 0.004;
  constexpr double kCeiling = 0.018;
  // Written so that NaN falls to 0 as well.
  const double background = background_level > 0.0f ? background_level : 0.0;
  return std::clamp(kPerBackground * background + kFloor, kFloor, kCeiling);
}

}  // namespace wisp
