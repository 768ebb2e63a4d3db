#include "warm/sample_conversion.h"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace wisp {
namespace {

template <class Sample>
std::vector<float> convert(SampleFormat format, std::vector<Sample> samples) {
  std::vector<float> out{9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f};  // replaced, not appended to
  convert_samples(format, samples.data(), samples.size(), out);
  return out;
}

TEST(SampleConversion, EachFormatMapsOntoMinusOneToOne) {
  EXPECT_EQ(convert<float>(SampleFormat::F32, {0.25f, -1.5f}), (std::vector<float>{0.25f, -1.5f}));
  EXPECT_EQ(convert<double>(SampleFormat::F64, {0.5, -0.125}), (std::vector<float>{0.5f, -0.125f}));

  const std::vector<float> i16 = convert<std::int16_t>(SampleFormat::I16, {32767, 0, -32767});
  EXPECT_EQ(i16, (std::vector<float>{1.0f, 0.0f, -1.0f}));

  const std::vector<float> i32 = convert<std::int32_t>(
      SampleFormat::I32, {std::numeric_limits<std::int32_t>::min(), 0, 1 << 30});
  EXPECT_EQ(i32, (std::vector<float>{-1.0f, 0.0f, 0.5f}));

  const std::vector<float> u16 = convert<std::uint16_t>(SampleFormat::U16, {0, 65535, 32768});
  EXPECT_FLOAT_EQ(u16[0], -1.0f);
  EXPECT_FLOAT_EQ(u16[1], 1.0f);
  EXPECT_NEAR(u16[2], 0.0f, 1e-4);

  EXPECT_TRUE(convert<float>(SampleFormat::Other, {0.5f}).empty());
  EXPECT_FALSE(is_supported_sample_format(SampleFormat::Other));
  EXPECT_TRUE(is_supported_sample_format(SampleFormat::U16));
}

TEST(SampleConversion, TakesAtMost384000SamplesFromOneBuffer) {
  std::vector<std::int16_t> samples(kMaxCallbackSamples + 1000, 100);
  samples[kMaxCallbackSamples - 1] = 32767;
  std::vector<float> out;
  convert_samples(SampleFormat::I16, samples.data(), samples.size(), out);
  ASSERT_EQ(out.size(), 384000u);
  EXPECT_EQ(out.back(), 1.0f);
}

}  // namespace
}  // namespace wisp
