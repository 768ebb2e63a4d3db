/*
 * Checks how raw buffers in each sample format become floats, and how float audio is moved between
 * rates and channel counts. convert_samples fills its output from a typed buffer of a given
 * length. change_sample_format remixes channels and interpolates the rate, as the cases below
 * trace with numbers.
 */
#include "warm/sample_conversion.h"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace wisp {
namespace {

template <class Sample>
std::vector<float> convert(SampleFormat format, std::vector<Sample> samples) {
  // The output starts full of 9s so the test shows that convert_samples replaces its contents
  // rather than appending to them.
  std::vector<float> out{9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f};  // replaced, not appended to
  convert_samples(format, samples.data(), samples.size(), out);
  return out;
}

TEST(SampleConversion, EachFormatMapsOntoMinusOneToOne) {
  // Float formats pass values through unclamped, so -1.5 stays -1.5.
  EXPECT_EQ(convert<float>(SampleFormat::F32, {0.25f, -1.5f}), (std::vector<float>{0.25f, -1.5f}));
  EXPECT_EQ(convert<double>(SampleFormat::F64, {0.5, -0.125}), (std::vector<float>{0.5f, -0.125f}));

  // 16-bit samples are divided by 32767, so ±32767 land on exactly ±1.
  const std::vector<float> i16 = convert<std::int16_t>(SampleFormat::I16, {32767, 0, -32767});
  EXPECT_EQ(i16, (std::vector<float>{1.0f, 0.0f, -1.0f}));

  // 32-bit samples are scaled by 2^31: the minimum gives -1 and 1<<30 gives 0.5.
  const std::vector<float> i32 = convert<std::int32_t>(
      SampleFormat::I32, {std::numeric_limits<std::int32_t>::min(), 0, 1 << 30});
  EXPECT_EQ(i32, (std::vector<float>{-1.0f, 0.0f, 0.5f}));

  // Unsigned 16-bit samples are centred: 0 gives -1, 65535 gives 1, and 32768 lands within 1e-4 of
  // zero.
  const std::vector<float> u16 = convert<std::uint16_t>(SampleFormat::U16, {0, 65535, 32768});
  EXPECT_FLOAT_EQ(u16[0], -1.0f);
  EXPECT_FLOAT_EQ(u16[1], 1.0f);
  EXPECT_NEAR(u16[2], 0.0f, 1e-4);

  // An unsupported format yields no samples at all.
  EXPECT_TRUE(convert<float>(SampleFormat::Other, {0.5f}).empty());
  EXPECT_FALSE(is_supported_sample_format(SampleFormat::Other));
  EXPECT_TRUE(is_supported_sample_format(SampleFormat::U16));
}

TEST(SampleConversion, TakesAtMost384000SamplesFromOneBuffer) {
  std::vector<std::int16_t> samples(kMaxCallbackSamples + 1000, 100);
  // The loudest sample sits at the last index kept, so an out.back() of 1.0 shows the cut falls
  // exactly at kMaxCallbackSamples and the extra 1000 samples are dropped.
  samples[kMaxCallbackSamples - 1] = 32767;
  std::vector<float> out;
  convert_samples(SampleFormat::I16, samples.data(), samples.size(), out);
  ASSERT_EQ(out.size(), 384000u);
  EXPECT_EQ(out.back(), 1.0f);
}

TEST(SampleConversion, ChangingTheFormatKeepsChannelsOrMixesThemAndInterpolatesTheRate) {
  struct Case {
    const char* name;
    std::vector<float> samples;
    std::uint32_t from_rate;
    std::uint16_t from_channels;
    std::uint32_t to_rate;
    std::uint16_t to_channels;
    std::vector<float> expected;
  };
  // Stereo to mono averages each frame: (0.2+0.4)/2 = 0.3. Doubling the rate puts midpoints
  // between frames, (0+0.3)/2 = 0.15 and (1+0.4)/2 = 0.7, and repeats the last frame because
  // nothing follows it. Going from 48 kHz to 16 kHz keeps every third sample. Three stereo samples
  // hold one whole frame, and the odd one is dropped.
  const Case cases[] = {
      {"stereo to mono", {0.2f, 0.4f, -0.2f, 0.0f}, 16000, 2, 16000, 1, {0.3f, -0.1f}},
      {"mono to stereo", {0.5f, -0.5f}, 16000, 1, 16000, 2, {0.5f, 0.5f, -0.5f, -0.5f}},
      {"up, channel by channel",
       {0.0f, 1.0f, 0.3f, 0.4f},
       16000,
       2,
       32000,
       2,
       {0.0f, 1.0f, 0.15f, 0.7f, 0.3f, 0.4f, 0.3f, 0.4f}},
      {"down", {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, 48000, 1, 16000, 1, {0.0f, 0.3f}},
      {"a partial frame is dropped", {0.2f, 0.4f, 0.9f}, 16000, 2, 16000, 2, {0.2f, 0.4f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> out =
        change_sample_format(c.samples, c.from_rate, c.from_channels, c.to_rate, c.to_channels);
    ASSERT_EQ(out.size(), c.expected.size());
    for (std::size_t k = 0; k < out.size(); ++k) EXPECT_FLOAT_EQ(out[k], c.expected[k]) << k;
  }
}

}  // namespace
}  // namespace wisp
