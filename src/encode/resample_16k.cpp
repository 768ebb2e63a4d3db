/*
 * Brings mono audio to 16 kHz. Equal rates are copied, lower rates are interpolated linearly
 * between neighbouring inputs, and higher rates give the mean of the inputs each output covers.
 */
#include "encode/resample_16k.h"

#include <algorithm>
#include <cmath>

namespace wisp {
namespace {

std::vector<float> upsample(std::span<const float> s, std::uint32_t sample_rate) {
  const std::size_t n = s.size();
  // The length truncates n × 16000 / rate, computed in 64 bits; 800 samples at 8 kHz give 1600.
  const std::size_t length =
      static_cast<std::size_t>(std::uint64_t{n} * kUploadSampleRate / sample_rate);
  std::vector<float> out(length);
  for (std::size_t t = 0; t < length; ++t) {
    const double p = static_cast<double>(t) * sample_rate / kUploadSampleRate;
    // Clamping i and j to n - 1 makes the last outputs repeat the final input instead of reading
    // past the end.
    const std::size_t i = std::min(static_cast<std::size_t>(std::floor(p)), n - 1);
    const std::size_t j = std::min(i + 1, n - 1);
    out[t] = static_cast<float>(s[i] + (p - static_cast<double>(i)) * (s[j] - s[i]));
  }
  return out;
}

std::vector<float> downsample(std::span<const float> s, std::uint32_t sample_rate) {
  const std::size_t n = s.size();
  const double r = static_cast<double>(sample_rate) / kUploadSampleRate;
  // At 48 kHz r is 3, so 4800 samples give 1600 outputs, each the mean of three inputs.
  const std::size_t length = static_cast<std::size_t>(std::floor(static_cast<double>(n) / r));
  std::vector<float> out(length);
  for (std::size_t t = 0; t < length; ++t) {
    const std::size_t begin = static_cast<std::size_t>(std::floor(static_cast<double>(t) * r));
    const std::size_t end = std::min(
        std::max(static_cast<std::size_t>(std::floor(static_cast<double>(t + 1) * r)), begin + 1),
        n);
    if (begin >= end) break;  // cannot happen while length <= n / r; kept as a bound check
    double sum = 0.0;
    for (std::size_t k = begin; k < end; ++k) sum += s[k];
    out[t] = static_cast<float>(sum / static_cast<double>(end - begin));
  }
  return out;
}

}  // namespace

std::vector<float> resample_to_16k(std::span<const float> mono, std::uint32_t sample_rate) {
  // Returning early here also keeps n - 1 in upsample from wrapping.
  if (mono.empty()) return {};
  if (sample_rate == kUploadSampleRate) return {mono.begin(), mono.end()};
  if (sample_rate < kUploadSampleRate) return upsample(mono, sample_rate);
  return downsample(mono, sample_rate);
}

}  // namespace wisp
