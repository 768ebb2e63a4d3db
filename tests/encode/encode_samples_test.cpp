/*
 * Checks four audio encoding steps in isolation: raising quiet speech to a target peak, resampling
 * to 16 kHz, quantizing floats to 16-bit integers, and writing a 16 kHz mono WAV file. Each test
 * feeds a small hand-built signal and compares exact outputs, so every expected number here can be
 * traced by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "encode/pcm16.h"
#include "encode/resample_16k.h"
#include "encode/speech_level.h"
#include "encode/wav_file.h"

namespace wisp {
namespace {

// A quiet NaN is mixed into signals to check that the level and quantizing steps cope with it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The cases imply a target peak of 0.72: 0.72 / 0.36 gives 2, and 0.72 / 0.05 gives 14.4, which is
// capped at 6.
TEST(RaiseLevel, BringsQuietSpeechUpToThePeakWithinSixTimes) {
  struct Case {
    float peak;
    double factor;
  };
  const Case cases[] = {
      {0.36f, 2.0},    // doubled
      {0.9f, 1.0},     // loud speech is never made quieter
      {0.05f, 6.0},    // a whisper gets the ceiling, not 14.4
      {0.7195f, 1.0},  // a gain of 1.0007 is not worth applying
      {0.0009f, 1.0},  // below 0.001 nothing is raised
  };
  for (const Case& c : cases) {
    // The largest magnitude is the negative sample. If only positive values counted, the 0.36 case
    // would see a peak of 0.18 and a gain of 4, not 2, so the peak must come from absolute values.
    std::vector<float> samples{c.peak * 0.5f, -c.peak, kNaN, c.peak * 0.25f};
    raise_level(samples);
    // Expected values are computed in double and narrowed to float, which EXPECT_FLOAT_EQ accepts
    // within a few ulps.
    EXPECT_FLOAT_EQ(samples[0], static_cast<float>(c.peak * 0.5 * c.factor)) << c.peak;
    EXPECT_FLOAT_EQ(samples[1], static_cast<float>(-c.peak * c.factor)) << c.peak;
    EXPECT_TRUE(std::isnan(samples[2])) << c.peak;  // ignored for the peak, not cleaned here
    EXPECT_FLOAT_EQ(samples[3], static_cast<float>(c.peak * 0.25 * c.factor)) << c.peak;
  }
}

TEST(Resample, SixteenKilohertzIsUntouched) {
  const std::vector<float> samples{0.1f, -0.2f, 0.3f};
  // At 16000 Hz the input comes back equal element by element.
  EXPECT_EQ(resample_to_16k(samples, 16000), samples);
}

TEST(Resample, LowerRatesAreInterpolated) {
  const std::vector<float> samples{0.0f, 1.0f, -1.0f};
  // At 8 kHz each input sample yields itself and the midpoint to the next one, for example 0.5
  // between 0 and 1.
  EXPECT_EQ(resample_to_16k(samples, 8000),
            (std::vector<float>{0.0f, 0.5f, 1.0f, 0.0f, -1.0f, -1.0f}));  // last sample held

  // 12 kHz: 4 samples become 5, read at positions 0, 0.75, 1.5, 2.25, 3.
  const std::vector<float> ramp{0.0f, 0.4f, 0.8f, 0.4f};
  // The read positions step by 12000 / 16000 = 0.75 input samples and are interpolated linearly.
  const std::vector<float> out = resample_to_16k(ramp, 12000);
  // For example, 0.6 is halfway from 0.4 to 0.8 at position 1.5, and 0.7 is a quarter of the way
  // from 0.8 down to 0.4 at position 2.25.
  const std::vector<float> expected{0.0f, 0.3f, 0.6f, 0.7f, 0.4f};
  ASSERT_EQ(out.size(), expected.size());
  for (std::size_t t = 0; t < out.size(); ++t) EXPECT_FLOAT_EQ(out[t], expected[t]) << t;
}

TEST(Resample, HigherRatesAreBoxAveraged) {
  // 44.1 kHz: r = 2.75625, so each output sample covers 2 or 3 input samples.
  std::vector<float> ramp(44100);
  for (std::size_t k = 0; k < ramp.size(); ++k) ramp[k] = static_cast<float>(k);
  // Since sample k holds the value k, each box average is the middle index of its box. One second
  // of input should give exactly 16000 outputs.
  const std::vector<float> out = resample_to_16k(ramp, 44100);
  ASSERT_EQ(out.size(), 16000u);
  EXPECT_FLOAT_EQ(out[0], 0.5f);          // samples 0..1
  EXPECT_FLOAT_EQ(out[1], 3.0f);          // samples 2..4
  EXPECT_FLOAT_EQ(out[2], 6.0f);          // samples 5..7
  // The last box ends at index 44099, so the averaging reaches the very end of the input.
  EXPECT_FLOAT_EQ(out[15999], 44098.0f);  // samples 44097..44099

  // 48 kHz: exact means of three.
  const std::vector<float> triple{0.3f, 0.6f, 0.9f, -0.3f, -0.3f, -0.3f, 1.0f};
  // Seven samples at a ratio of 3 give only two outputs, so the lone trailing 1.0 never forms a
  // box of its own.
  const std::vector<float> mean = resample_to_16k(triple, 48000);
  ASSERT_EQ(mean.size(), 2u);
  EXPECT_FLOAT_EQ(mean[0], 0.6f);
  EXPECT_FLOAT_EQ(mean[1], -0.3f);
}

TEST(Quantize, ScalesClampsAndTruncatesTowardZero) {
  struct Case {
    float sample;
    std::int16_t value;
  };
  const Case cases[] = {
      {1.5f, 32767},       {-1.5f, -32767},
      {0.5f, 16383},       {-0.5f, -16383},
      {kNaN, 0},           {1.0f, 32767},
      {-1.0f, -32767},     {std::numeric_limits<float>::infinity(), 32767},
      {0.99f / 32767, 0},  // below one step truncates to zero, on both sides
      {-0.99f / 32767, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(quantize_sample(c.sample), c.value) << c.sample;
}

// Reads four bytes from the highest address down, shifting each byte in. The unsigned char cast
// keeps bytes of 0x80 and above from sign-extending.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
  return value;
}

// Reads two bytes the same way, low byte first.
std::uint16_t le16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

TEST(WavFile, WritesTheHeaderAndSamplesLittleEndian) {
  const std::vector<std::int16_t> samples{1, -2, 32767, -32767, 0x1234};
  // The header is 44 bytes. The RIFF size is the file length minus 8, so 36 plus the data bytes.
  // The byte rate is 16000 × 2 = 32000, and the block align is 2 bytes per mono frame.
  const std::string wav = wav_file(samples);
  ASSERT_EQ(wav.size(), 44u + 2 * samples.size());
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(wav, 4), 36u + 2 * samples.size());
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le32(wav, 16), 16u);
  EXPECT_EQ(le16(wav, 20), 1u);  // PCM
  EXPECT_EQ(le16(wav, 22), 1u);  // channels
  EXPECT_EQ(le32(wav, 24), 16000u);
  EXPECT_EQ(le32(wav, 28), 32000u);
  EXPECT_EQ(le16(wav, 32), 2u);
  EXPECT_EQ(le16(wav, 34), 16u);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(le32(wav, 40), 2u * samples.size());
  // The value 1 is written as 01 00, and -2 is written in two's complement low byte first as FE
  // FF.
  EXPECT_EQ(wav.substr(44, 4), std::string("\x01\x00\xFE\xFF", 4));
  for (std::size_t k = 0; k < samples.size(); ++k) {
    EXPECT_EQ(static_cast<std::int16_t>(le16(wav, 44 + 2 * k)), samples[k]) << k;
  }
  // An empty sample list still produces the full header.
  EXPECT_EQ(wav_file({}).size(), 44u);
}

}  // namespace
}  // namespace wisp
