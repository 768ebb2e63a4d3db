// A loud test signal the speech detector cannot take for silence: sample k alternates in sign
// and varies a little in size, so no stretch of it is constant.
#pragma once

#include <cstddef>

namespace wisp::test {

inline float loud(std::size_t k) {
  const float magnitude = 0.2f + 0.0001f * static_cast<float>(k % 997);
  return k % 2 ? -magnitude : magnitude;
}

}  // namespace wisp::test
