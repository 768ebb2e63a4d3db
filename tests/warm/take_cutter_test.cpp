/*
 * Drives a TakeCutter the way the audio callback would and checks where it cuts the stream into
 * pieces. The Feeder records every sample it sends and every piece that append returns, so a test
 * can compare a piece's samples with slices of the sent stream. The tests cover four things: a
 * hard cut every 30 s with an 800 ms overlap, and a cut at a pause only after a 20 s soft length.
 * They also check a quiet threshold that follows the background level, and lengths measured in
 * frames for stereo 48 kHz audio.
 */
#include "warm/take_cutter.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "warm/loud_samples.h"

namespace wisp {
namespace {

using test::loud;

// Feeds audio to the cutter the way the audio callback does, in buffers of `buffer` samples.
class Feeder {
 public:
  Feeder(TakeCutter& cutter, std::size_t buffer) : cutter_(cutter), buffer_(buffer) {}

  void loud_for(std::size_t samples) { feed(samples, true); }
  void quiet_for(std::size_t samples) { feed(samples, false); }

  std::vector<float> sent;
  std::vector<CapturedAudio> pieces;

 private:
  void feed(std::size_t samples, bool speech) {
    for (std::size_t done = 0; done < samples;) {
      // The last chunk of a run is shorter than buffer_ when samples is not a multiple of it.
      const std::size_t n = std::min(buffer_, samples - done);
      std::vector<float> chunk;
      // loud receives the sample's position in everything sent so far, not its position in the
      // chunk, so the signal continues across buffers and across successive loud_for calls.
      for (std::size_t i = 0; i < n; ++i) chunk.push_back(speech ? loud(sent.size() + i) : 0.0f);
      sent.insert(sent.end(), chunk.begin(), chunk.end());
      // A single append may return no pieces or several, and each one is moved into pieces.
      for (CapturedAudio& piece : cutter_.append(chunk)) pieces.push_back(std::move(piece));
      done += n;
    }
  }

  TakeCutter& cutter_;
  std::size_t buffer_;
};

// n must not exceed samples.size(); head below has the same precondition.
std::vector<float> tail(const std::vector<float>& samples, std::size_t n) {
  return {samples.end() - static_cast<std::ptrdiff_t>(n), samples.end()};
}
std::vector<float> head(const std::vector<float>& samples, std::size_t n) {
  return {samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n)};
}

TEST(TakeCutter, CutsEveryThirtySecondsWithoutPausesAndOverlapsBy800Ms) {
  // One second of pre-roll from the ring counts towards the first piece.
  std::vector<float> pre_roll(16000);
  for (std::size_t k = 0; k < pre_roll.size(); ++k) pre_roll[k] = loud(k + 7);
  TakeCutter cutter(16000, 1, 0.0f, pre_roll);
  Feeder feeder(cutter, 160);
  feeder.loud_for(64 * 16000);

  // 800 ms at 16 samples per ms.
  constexpr std::size_t kOverlapSamples = 12800;
  ASSERT_EQ(feeder.pieces.size(), 2u);
  const CapturedAudio& first = feeder.pieces[0];
  const CapturedAudio& second = feeder.pieces[1];
  // The 480000 samples (30 s at 16 kHz) begin with the 16000 pre-roll samples, so only 464000 fed
  // samples fit in the first piece.
  EXPECT_EQ(first.samples.size(), 480000u);
  EXPECT_EQ(first.duration_ms, 30000u);
  EXPECT_EQ(first.sample_rate, 16000u);
  EXPECT_EQ(first.channels, 1u);
  EXPECT_EQ(head(first.samples, 16000), pre_roll);
  EXPECT_EQ(tail(first.samples, 464000), head(feeder.sent, 464000));

  EXPECT_EQ(second.samples.size(), 480000u);
  EXPECT_EQ(second.duration_ms, 30000u);
  EXPECT_EQ(head(second.samples, kOverlapSamples), tail(first.samples, kOverlapSamples));

  const CapturedAudio rest = cutter.take_remaining();
  EXPECT_EQ(rest.duration_ms, 0u);
  // 16000 + 1024000 - 2 * 467200 = 105600 samples remain: each cut consumes a piece minus the
  // overlap it leaves behind.
  EXPECT_EQ(rest.samples.size(), 16000u + 64 * 16000 - 2 * (480000 - kOverlapSamples));
  EXPECT_EQ(head(rest.samples, kOverlapSamples), tail(second.samples, kOverlapSamples));
  EXPECT_EQ(tail(rest.samples, 1000), tail(feeder.sent, 1000));
  EXPECT_EQ(cutter.buffered_samples(), 0u);
}

TEST(TakeCutter, CutsAtAPauseOnlyOnceTheSoftLengthIsReached) {
  struct Case {
    std::uint64_t pause_at_ms;
    std::uint64_t pause_ms;
    std::uint64_t cut_at_ms;
  };
  const Case cases[] = {
      {25000, 280, 25280},   // a full pause after 20 s cuts as soon as it is complete
      {25000, 270, 30000},   // 10 ms short of a pause: the hard length decides
      {15000, 1000, 30000},  // a pause before 20 s does not count later
      {19800, 500, 20080},   // a pause under way when 20 s is reached cuts once it is complete
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pause at " << c.pause_at_ms << " for " << c.pause_ms);
    TakeCutter cutter(16000, 1, 0.0f);
    Feeder feeder(cutter, 160);
    feeder.loud_for(c.pause_at_ms * 16);
    feeder.quiet_for(c.pause_ms * 16);
    // The three calls add up to 32000 ms, which leaves room for exactly one cut at or before 30 s.
    feeder.loud_for((32000 - c.pause_at_ms - c.pause_ms) * 16);

    ASSERT_EQ(feeder.pieces.size(), 1u);
    EXPECT_EQ(feeder.pieces[0].duration_ms, c.cut_at_ms);
    EXPECT_EQ(feeder.pieces[0].samples, head(feeder.sent, c.cut_at_ms * 16));
  }
}

TEST(TakeCutter, QuietThresholdFollowsTheBackgroundWithinItsLimits) {
  EXPECT_FLOAT_EQ(quiet_threshold(0.0f), 0.004f);
  EXPECT_FLOAT_EQ(quiet_threshold(-0.5f), 0.004f);
  EXPECT_FLOAT_EQ(quiet_threshold(0.002f), 0.0104f);
  // These expectations imply a floor of 0.004 plus 3.2 times the background, capped at 0.018;
  // negative backgrounds give the floor.
  EXPECT_FLOAT_EQ(quiet_threshold(0.01f), 0.018f);  // not 0.036

  struct Case {
    float background;
    float level;
    bool quiet;
  };
  const Case cases[] = {
      {0.0f, 0.0035f, true},
      {0.0f, 0.0045f, false},
      {0.01f, 0.017f, true},
      {0.01f, 0.019f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "background " << c.background << " level " << c.level);
    TakeCutter cutter(16000, 1, c.background);
    // 480 samples at 16 kHz make 30 ms, so a quiet block adds 30 to silent_ms.
    const std::vector<float> block(480, c.level);
    (void)cutter.append(block);
    EXPECT_FLOAT_EQ(cutter.last_level(), c.level);
    EXPECT_EQ(cutter.silent_ms(), c.quiet ? 30u : 0u);
  }
}

TEST(TakeCutter, StereoAt48kHzMeasuresFramesNotSamples) {
  TakeCutter cutter(48000, 2, 0.0f);
  // 1000 samples: two blocks of 5 ms and a partial block of 20 frames, which counts 1 ms.
  std::vector<float> levels;
  (void)cutter.append(std::vector<float>(1000, 0.0f),
                      [&](float level) { levels.push_back(level); });
  EXPECT_EQ(levels.size(), 3u);
  // 1000 samples make 500 stereo frames; at 5 ms per block (240 frames) that is 240 + 240 + 20
  // frames, giving 5 + 5 + 1 ms.
  EXPECT_EQ(cutter.silent_ms(), 11u);

  TakeCutter take(48000, 2, 0.0f);
  Feeder feeder(take, 960);
  // Stereo 48 kHz is 96000 samples per second, so one 30 s piece holds 2880000 samples.
  feeder.loud_for(31 * 96000);
  ASSERT_EQ(feeder.pieces.size(), 1u);
  EXPECT_EQ(feeder.pieces[0].samples.size(), 2880000u);
  EXPECT_EQ(feeder.pieces[0].duration_ms, 30000u);
  EXPECT_EQ(feeder.pieces[0].channels, 2u);
  EXPECT_EQ(feeder.pieces[0].sample_rate, 48000u);
  const CapturedAudio rest = take.take_remaining();
  // The rest also carries the 800 ms overlap, which is 76800 samples at this rate.
  EXPECT_EQ(rest.samples.size(), 31u * 96000 - 2880000 + 76800);
  EXPECT_EQ(head(rest.samples, 76800), tail(feeder.pieces[0].samples, 76800));
}

}  // namespace
}  // namespace wisp
