/*
 * Converts between PulseAudio sample specs and the backend's input formats, mapping only
 * native-endian float32, s16 and s32 in both directions.
 */
#include "audio/sample_spec_pulse.h"

namespace wisp::pulse {

namespace {

SampleFormat sample_format_of(pa_sample_format_t format) {
  switch (format) {
    case PA_SAMPLE_FLOAT32NE:
      return SampleFormat::F32;
    case PA_SAMPLE_S16NE:
      return SampleFormat::I16;
    case PA_SAMPLE_S32NE:
      return SampleFormat::I32;
    // Any other format becomes Other, so sample_spec_of gives no spec for an input built from it.
    default:
      return SampleFormat::Other;
  }
}

}  // namespace

InputFormat input_format_of(const pa_sample_spec& spec) {
  InputFormat format;
  format.sample_rate = spec.rate;
  format.channels = spec.channels;
  format.format = sample_format_of(spec.format);
  const char* name = pa_sample_format_to_string(spec.format);
  // A null name from the library shows as "invalid".
  format.format_name = name ? name : "invalid";
  return format;
}

std::optional<pa_sample_spec> sample_spec_of(const InputFormat& format) {
  pa_sample_spec spec{};
  switch (format.format) {
    case SampleFormat::F32:
      spec.format = PA_SAMPLE_FLOAT32NE;
      break;
    case SampleFormat::I16:
      spec.format = PA_SAMPLE_S16NE;
      break;
    case SampleFormat::I32:
      spec.format = PA_SAMPLE_S32NE;
      break;
    default:
      return std::nullopt;
  }
  spec.rate = format.sample_rate;
  spec.channels = static_cast<std::uint8_t>(format.channels);
  // The count is checked before narrowing, since the uint8 cast wraps: 260 channels would become 4
  // and pass the validity check.
  if (format.channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&spec)) return std::nullopt;
  return spec;
}

}  // namespace wisp::pulse
