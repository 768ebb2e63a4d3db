// Turns a buffer delivered by the audio library, in the device's own sample format, into the
// 32-bit floats the capture stream works with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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

// Interleaved float audio of one stream format turned into another: the same channel count is
// kept channel by channel, any other is mixed to mono and copied to every new channel; the
// rate is changed by linear interpolation (good enough for speech that the upload resamples
// again). A trailing partial frame is dropped. Rates and channel counts count as at least 1.
std::vector<float> change_sample_format(std::span<const float> samples, std::uint32_t from_rate,
                                        std::uint16_t from_channels, std::uint32_t to_rate,
                                        std::uint16_t to_channels);

}  // namespace wisp
