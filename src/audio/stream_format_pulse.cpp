/*
 * Chooses the format to record a PulseAudio source in, and turns that input format back into the
 * sample spec the record stream is opened with. input_format_of keeps the source's rate and
 * channels but replaces any sample format other than native-endian float32, s16 or s32 with
 * float32. Its name is therefore that of the format actually recorded.
 */
#include "audio/stream_format_pulse.h"

namespace wisp::pulse {

namespace {

struct Recorded {
  pa_sample_format_t pulse;
  SampleFormat format;
};

// The sample format to record a source of `format` in: its own when the capture stream reads
// it, else float32, which the server converts any format to.
Recorded recorded_format(pa_sample_format_t format) {
  switch (format) {
    case PA_SAMPLE_FLOAT32NE:
      return {format, SampleFormat::F32};
    case PA_SAMPLE_S16NE:
      return {format, SampleFormat::I16};
    case PA_SAMPLE_S32NE:
      return {format, SampleFormat::I32};
    default:
      // For example, an s24le source is recorded as F32 and named after float32.
      return {PA_SAMPLE_FLOAT32NE, SampleFormat::F32};
  }
}

}  // namespace

InputFormat input_format_of(const pa_sample_spec& pulse_format) {
  InputFormat format;
  format.sample_rate = pulse_format.rate;
  format.channels = pulse_format.channels;
  const Recorded recorded = recorded_format(pulse_format.format);
  format.format = recorded.format;
  const char* name = pa_sample_format_to_string(recorded.pulse);
  format.format_name = name ? name : "invalid";
  return format;
}

std::optional<pa_sample_spec> pulse_format_of(const InputFormat& format) {
  pa_sample_spec pulse_format{};
  switch (format.format) {
    case SampleFormat::F32:
      pulse_format.format = PA_SAMPLE_FLOAT32NE;
      break;
    case SampleFormat::I16:
      pulse_format.format = PA_SAMPLE_S16NE;
      break;
    case SampleFormat::I32:
      pulse_format.format = PA_SAMPLE_S32NE;
      break;
    default:
      return std::nullopt;
  }
  pulse_format.rate = format.sample_rate;
  pulse_format.channels = static_cast<std::uint8_t>(format.channels);
  // The count is checked before narrowing, since the uint8 cast turns 260 into 4, which would
  // otherwise pass.
  if (format.channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&pulse_format))
    return std::nullopt;
  return pulse_format;
}

}  // namespace wisp::pulse
