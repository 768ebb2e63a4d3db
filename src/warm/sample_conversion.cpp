/*
 * Converts buffers from the audio library into floats and reshapes interleaved float audio from
 * one stream format to another. convert_samples picks a per-format lambda and hands it to
 * convert_each, which copies each sample out of the raw bytes into a reused vector.
 * change_sample_format first fixes the channel count at the old rate through change_channels, then
 * resamples frame by frame by linear interpolation between neighbouring frames.
 */
#include "warm/sample_conversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace wisp {
namespace {

// The library's buffer carries no alignment promise, so samples are read by copying.
template <class Sample, class Convert>
void convert_each(const void* data, std::size_t count, std::vector<float>& out, Convert convert) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  // resize keeps the vector's capacity when count shrinks, so a reused out allocates only when a
  // buffer is larger than any before.
  out.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    Sample sample;
    std::memcpy(&sample, bytes + i * sizeof(Sample), sizeof(Sample));
    out[i] = convert(sample);
  }
}

}  // namespace

bool is_supported_sample_format(SampleFormat format) {
  switch (format) {
    case SampleFormat::F32:
    case SampleFormat::F64:
    case SampleFormat::I16:
    case SampleFormat::I32:
    case SampleFormat::U16:
      return true;
    case SampleFormat::Other:
      return false;
  }
  return false;
}

void convert_samples(SampleFormat format, const void* data, std::size_t samples,
                     std::vector<float>& out) {
  // A null buffer gives a count of zero, so convert_each never reads it; 500000 delivered samples
  // are cut to 384000.
  const std::size_t count = data ? std::min(samples, kMaxCallbackSamples) : 0;
  switch (format) {
    case SampleFormat::F32:
      return convert_each<float>(data, count, out, [](float s) { return s; });
    case SampleFormat::F64:
      return convert_each<double>(data, count, out, [](double s) { return static_cast<float>(s); });
    case SampleFormat::I16:
      return convert_each<std::int16_t>(
          data, count, out, [](std::int16_t s) { return static_cast<float>(s) / 32767.0f; });
    case SampleFormat::I32:
      return convert_each<std::int32_t>(data, count, out, [](std::int32_t s) {
        return static_cast<float>(static_cast<double>(s) * (1.0 / 2147483648.0));
      });
    case SampleFormat::U16:
      // Worked: 0 becomes -1, 65535 becomes 1, 32768 becomes about 0.0000153.
      return convert_each<std::uint16_t>(data, count, out, [](std::uint16_t s) {
        return static_cast<float>(static_cast<double>(s) / 65535.0 * 2.0 - 1.0);
      });
    case SampleFormat::Other:
      break;
  }
  out.clear();
}

namespace {

// The frames in `to_channels` channels, at the old rate.
std::vector<float> change_channels(std::span<const float> samples, std::size_t frames,
                                   std::uint16_t from_channels, std::uint16_t to_channels) {
  if (from_channels == to_channels) {
    // Only frames × channels samples are copied, so 5 stereo samples give 2 frames and 4 samples.
    return {samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(frames * to_channels)};
  }
  std::vector<float> out(frames * to_channels);
  for (std::size_t frame = 0; frame < frames; ++frame) {
    float sum = 0.0f;
    // Stereo 0.2 and 0.6 average to 0.4, which fill_n then writes into every output channel.
    for (std::uint16_t c = 0; c < from_channels; ++c) sum += samples[frame * from_channels + c];
    const float mono = sum / static_cast<float>(from_channels);
    std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(frame * to_channels), to_channels, mono);
  }
  return out;
}

}  // namespace

std::vector<float> change_sample_format(std::span<const float> samples, std::uint32_t from_rate,
                                        std::uint16_t from_channels, std::uint32_t to_rate,
                                        std::uint16_t to_channels) {
  // Clamping to 1 keeps the divisions here and in change_channels from dividing by zero.
  from_rate = std::max<std::uint32_t>(from_rate, 1);
  to_rate = std::max<std::uint32_t>(to_rate, 1);
  from_channels = std::max<std::uint16_t>(from_channels, 1);
  to_channels = std::max<std::uint16_t>(to_channels, 1);
  const std::size_t frames = samples.size() / from_channels;
  std::vector<float> same_rate = change_channels(samples, frames, from_channels, to_channels);
  // Returning on zero frames keeps frames - 1 below from wrapping around.
  if (from_rate == to_rate || frames == 0) return same_rate;

  // The 64-bit product cannot overflow; 480 frames from 48000 to 16000 Hz give 160, rounded down.
  const std::size_t out_frames =
      static_cast<std::size_t>(static_cast<std::uint64_t>(frames) * to_rate / from_rate);
  std::vector<float> out(out_frames * to_channels);
  const double step = static_cast<double>(from_rate) / to_rate;
  for (std::size_t frame = 0; frame < out_frames; ++frame) {
    const double position = static_cast<double>(frame) * step;
    // Clamping both neighbours to the last frame keeps upsampling in range: at 16000 to 48000 Hz
    // (step 1/3) output frame 1 sits at 0.333, a third of the way from input frame 0 to 1, and the
    // final outputs hold the last input frame.
    const std::size_t before = std::min(static_cast<std::size_t>(position), frames - 1);
    const std::size_t after = std::min(before + 1, frames - 1);
    const float weight = static_cast<float>(position - static_cast<double>(before));
    for (std::uint16_t c = 0; c < to_channels; ++c) {
      const float a = same_rate[before * to_channels + c];
      const float b = same_rate[after * to_channels + c];
      out[frame * to_channels + c] = a + (b - a) * weight;
    }
  }
  return out;
}

}  // namespace wisp
