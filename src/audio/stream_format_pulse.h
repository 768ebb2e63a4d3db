// Between PulseAudio's sample formats and the backend's input formats.
#pragma once

#include <pulse/sample.h>

#include <optional>

#include "audio/audio_backend.h"

namespace wisp::pulse {

// The format to record a source in: its own rate and channels, and its own sample format when
// that is native-endian float32, s16 or s32. Any other (s24le, u8, a-law, the other
// endianness …) is asked for as float32, which the server converts to, so that every working
// microphone can be used. The name is the library's name of the format recorded.
InputFormat input_format_of(const pa_sample_spec& pulse_format);

// The record stream's sample pulse_format for `format`; none for a format that is never opened.
std::optional<pa_sample_spec> pulse_format_of(const InputFormat& format);

}  // namespace wisp::pulse
