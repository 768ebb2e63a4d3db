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
      return convert_each<std::uint16_t>(data, count, out, [](std::uint16_t s) {
        return static_cast<float>(static_cast<double>(s) / 65535.0 * 2.0 - 1.0);
      });
    case SampleFormat::Other:
      break;
  }
  out.clear();
}

}  // namespace wisp
