// Turns a buffer delivered by the audio library, in the device's own sample format, into the
// 32-bit floats the capture stream works with.
#pragma once

#include <cstddef>
#include <vector>

#include "audio/audio_backend.h"

namespace wisp {

// The most samples taken from one delivered buffer; the tail of a larger one is dropped.
inline constexpr std::size_t kMaxCallbackSamples = 384000;

// The formats a stream may be opened in; any other is refused before the stream is built.
bool is_supported_sample_format(SampleFormat format);

// Replaces `out` with the first min(samples, kMaxCallbackSamples) samples of `data` as floats:
// f32 unchanged, f64 narrowed, i16 / 32767, i32 × 2^-31, u16 / 65535 × 2 − 1. An unsupported
// format yields nothing. `out` keeps its capacity, so the audio callback can reuse it.
void convert_samples(SampleFormat format, const void* data, std::size_t samples,
                     std::vector<float>& out);

}  // namespace wisp
