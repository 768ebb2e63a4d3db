// Between PulseAudio's sample formats and the backend's input formats.
#pragma once

#include <pulse/sample.h>

#include <optional>

#include "audio/audio_backend.h"

namespace wisp::pulse {

// The source's own format. Only native-endian float32, s16 and s32 map onto formats a stream
// can open; every other format is SampleFormat::Other. The name is always the library's
// ("float32le", "s16le", "s24le", "u8", …).
InputFormat input_format_of(const pa_sample_spec& pulse_format);

// The record stream's sample pulse_format for `format`; none for a format that is never opened.
std::optional<pa_sample_spec> pulse_format_of(const InputFormat& format);

}  // namespace wisp::pulse
