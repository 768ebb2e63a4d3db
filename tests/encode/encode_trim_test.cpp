#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "encode/mono_mix.h"
#include "encode/speech_trim.h"

namespace wisp {
namespace {

// A signal of whole frames from a pattern: 'V' a voiced frame (level 0.1), '.' a silent one.
std::vector<float> frames(const std::string& pattern, std::size_t frame_length) {
  std::vector<float> signal;
  for (const char c : pattern) signal.insert(signal.end(), frame_length, c == 'V' ? 0.1f : 0.0f);
  return signal;
}

TEST(MonoMix, AveragesEachGroupIncludingAShortLastOne) {
  const std::vector<float> mono{0.1f, -0.2f, 0.3f};
  EXPECT_EQ(mix_to_mono(mono, 1), mono);

  const std::vector<float> opposite{0.5f, -0.5f, -0.25f, 0.25f};
  EXPECT_EQ(mix_to_mono(opposite, 2), (std::vector<float>{0.0f, 0.0f}));

  const std::vector<float> three{0.3f, 0.6f, 0.9f, 0.0f, 0.0f, 0.3f, 0.8f};
  const std::vector<float> mixed = mix_to_mono(three, 3);
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_FLOAT_EQ(mixed[0], 0.6f);
  EXPECT_FLOAT_EQ(mixed[1], 0.1f);
  EXPECT_FLOAT_EQ(mixed[2], 0.8f);  // the short group is its own mean, not divided by 3
}

TEST(SpeechThreshold, FollowsTheBackgroundWithinItsLimits) {
  struct Case {
    float background;
    double threshold;
  };
  const Case cases[] = {
      {0.01f, 0.018},   {0.0f, 0.004},    {-0.5f, 0.004},
      {0.001f, 0.0072}, {1000.0f, 0.018}, {std::numeric_limits<float>::quiet_NaN(), 0.004},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(speech_threshold(c.background), c.threshold, 1e-9) << c.background;
  }
}

TEST(FindSpeech, KeepsMarginsAroundTheFirstAndLastVoicedPairAt48k) {
  // At 48 kHz a frame is 960 samples and the margin 7680 samples.
  constexpr std::size_t F = 960;
  constexpr std::size_t P = 7680;
  struct Case {
    const char* pattern;
    std::optional<KeptRange> kept;
  };
  const std::string lead(20, '.');
  const std::string tail(30, '.');
  const Case cases[] = {
      {"..........V.........", std::nullopt},  // one isolated voiced frame is not speech
      {"....V.V.V.V.V.......", std::nullopt},  // nor are voiced frames that never touch
      {"....................", std::nullopt},
      // S = 20, E = 21: 160 ms before, three frames and 160 ms after.
      {"", KeptRange{20 * F - P, 25 * F + P}},
      // The last pair met scanning backwards ends the speech, isolated frames after it do not.
      {"..VV......V..VVV..V.....................", KeptRange{0, 19 * F + P}},
      // Near the end the tail stops at the last frame and the signal's end.
      {"..........VV..", KeptRange{10 * F - P, 14 * F}},
  };
  for (const Case& c : cases) {
    const std::string pattern = *c.pattern ? c.pattern : lead + "VV" + tail;
    const auto kept = find_speech(frames(pattern, F), 48000, 0.0f);
    EXPECT_EQ(kept, c.kept) << pattern;
  }
}

TEST(FindSpeech, OneFrameSignalCountsAsAPairWhenVoiced) {
  EXPECT_EQ(find_speech(frames("V", 320), 16000, 0.0f), (KeptRange{0, 320}));
  EXPECT_EQ(find_speech(std::vector<float>(100, 0.1f), 16000, 0.0f), (KeptRange{0, 100}));
  EXPECT_EQ(find_speech(frames(".", 320), 16000, 0.0f), std::nullopt);
}

TEST(FindSpeech, ShortLastFrameIsMeasuredOverItsOwnLength) {
  // Level 0.01 over 10 samples is voiced; spread over a whole 320-sample frame it would not be.
  std::vector<float> signal(320, 0.0f);
  signal.insert(signal.end(), 320 + 10, 0.01f);
  EXPECT_EQ(find_speech(signal, 16000, 0.0f), (KeptRange{0, signal.size()}));
}

TEST(FindSpeech, BackgroundRaisesTheBarForSpeech) {
  // Level 0.01 is speech in a silent room (threshold 0.004) but not in a noisy one (0.018).
  const std::vector<float> signal(16000, 0.01f);
  EXPECT_TRUE(find_speech(signal, 16000, 0.0f));
  EXPECT_FALSE(find_speech(signal, 16000, 0.01f));
}

}  // namespace
}  // namespace wisp
