// Audio handed out by the warm capture stream: a piece cut during a take, or the
// remaining audio returned when the take stops. A plain value; it is moved from
// the capture thread to the piece workers and never shared.
#pragma once

#include <cstdint>
#include <vector>

namespace wisp {

struct CapturedAudio {
  // Interleaved samples, nominally -1.0 to 1.0.
  std::vector<float> samples;
  // Length of a piece in milliseconds when it was cut; 0 in the audio returned at stop.
  std::uint64_t duration_ms = 0;
  // Samples per second per channel of the stream that produced the audio.
  std::uint32_t sample_rate = 0;
  // The room's background level (a root-mean-square amplitude on the sample scale) at the
  // moment of the cut or stop; it sets the speech threshold of the upload encoding.
  float background_level = 0.0f;
  // Channel count of the interleaving.
  std::uint16_t channels = 0;
};

}  // namespace wisp
