#include "warm/capture_state.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "support/manual_clock.h"
#include "warm/loud_samples.h"
#include "warm/sample_ring.h"

namespace wisp {
namespace {

using test::loud;

using namespace std::chrono_literals;

// A capture state fed the way the audio callback feeds it, in 10 ms buffers.
class CaptureStateTest : public testing::Test {
 protected:
  void open(std::uint32_t rate, std::uint16_t channels) {
    rate_ = rate;
    channels_ = channels;
    state->on_stream_opened(rate, channels);
  }

  void feed(std::size_t samples, const std::function<float(std::size_t)>& value) {
    const std::size_t buffer = rate_ * channels_ / 100;
    for (std::size_t done = 0; done < samples;) {
      const std::size_t n = std::min(buffer, samples - done);
      std::vector<float> chunk(n);
      for (std::size_t i = 0; i < n; ++i) chunk[i] = value(sent.size() + i);
      sent.insert(sent.end(), chunk.begin(), chunk.end());
      state->on_samples(chunk, rate_, channels_);
      done += n;
    }
  }
  void feed_loud_ms(std::size_t ms) { feed(ms * rate_ * channels_ / 1000, loud); }
  void feed_quiet_ms(std::size_t ms) {
    feed(ms * rate_ * channels_ / 1000, [](std::size_t) { return 0.0f; });
  }

  ArmedTake arm() {
    auto armed = state->arm();
    EXPECT_TRUE(armed.ok());
    return armed.ok() ? *armed : ArmedTake{};
  }

  std::vector<float> sent_range(std::size_t from, std::size_t count) const {
    return {sent.begin() + static_cast<std::ptrdiff_t>(from),
            sent.begin() + static_cast<std::ptrdiff_t>(from + count)};
  }

  test::ManualClock clock;
  std::shared_ptr<Meter> meter = std::make_shared<Meter>(0.0f);
  std::unique_ptr<CaptureState> state = std::make_unique<CaptureState>(meter, clock);
  std::vector<float> sent;
  std::uint32_t rate_ = 16000;
  std::uint16_t channels_ = 1;
};

TEST_F(CaptureStateTest, ATakeStartsWithExactlyTheLastSecond) {
  open(48000, 2);
  EXPECT_EQ(state->ring_capacity(), 96000u);
  // Two seconds of near-silence whose samples can still be told apart.
  feed(2 * 96000, [](std::size_t k) { return static_cast<float>(k) * 1e-8f; });

  const ArmedTake take = arm();
  EXPECT_EQ(take.take_id, 1u);
  EXPECT_EQ(take.pre_roll, 96000u);
  EXPECT_FALSE(take.first_sample->get());

  const Instant first_new_sample = clock.now();
  feed(960, loud);
  clock.advance(10ms);
  feed(960, loud);
  EXPECT_EQ(take.first_sample->get(), first_new_sample);

  auto audio = state->stop(take.take_id);
  ASSERT_TRUE(audio.ok());
  EXPECT_EQ(audio->samples, sent_range(96000, 96000 + 1920));
  EXPECT_EQ(audio->sample_rate, 48000u);
  EXPECT_EQ(audio->channels, 2u);
  EXPECT_EQ(audio->duration_ms, 0u);
}

TEST_F(CaptureStateTest, CutsAPieceAtAFullPauseAfterTwentySecondsOrElseAtThirty) {
  struct Case {
    std::size_t pause_ms;
    std::uint64_t cut_at_ms;
  };
  for (const Case c : {Case{280, 25280}, Case{270, 30000}}) {
    SCOPED_TRACE(c.pause_ms);
    sent.clear();
    state = std::make_unique<CaptureState>(meter, clock);
    open(16000, 1);
    const ArmedTake take = arm();
    feed_loud_ms(25000);
    feed_quiet_ms(c.pause_ms);
    EXPECT_EQ(state->silent_ms(), c.pause_ms == 280 ? 0u : c.pause_ms);  // a cut resets it
    feed_loud_ms(32000 - 25000 - c.pause_ms);

    const std::vector<CapturedAudio> pieces = take.pieces->drain();
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].duration_ms, c.cut_at_ms);
    EXPECT_EQ(pieces[0].samples, sent_range(0, c.cut_at_ms * 16));
    EXPECT_EQ(pieces[0].background_level, state->background_level());

    // The rest of the take begins with the last 800 ms of the piece.
    auto rest = state->stop(take.take_id);
    ASSERT_TRUE(rest.ok());
    EXPECT_EQ(rest->samples,
              sent_range(c.cut_at_ms * 16 - 12800, 32000 * 16 - c.cut_at_ms * 16 + 12800));
  }
}

TEST_F(CaptureStateTest, BackgroundFollowsQuietBlocksOnlyWhileNoTakeIsArmed) {
  struct Case {
    bool armed;
    float level;
    float background;
  };
  const Case cases[] = {
      {false, 0.01f, 0.1f * 0.01f + 0.9f * 0.004f},
      {false, 0.0f, 0.9f * 0.004f},
      {false, 0.02f, 0.004f},  // not from a block of 0.02 or more
      {false, 0.5f, 0.004f},
      {true, 0.001f, 0.004f},  // not during a take
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "armed " << c.armed << " level " << c.level);
    CaptureState fresh{meter, clock};
    if (c.armed) {
      ASSERT_TRUE(fresh.arm().ok());
    }
    fresh.on_samples(std::vector<float>(480, c.level), 16000, 1);
    EXPECT_FLOAT_EQ(fresh.background_level(), c.background);
    EXPECT_FLOAT_EQ(fresh.last_level(), c.level);
    EXPECT_FLOAT_EQ(meter->load(), c.level);
  }
}

TEST_F(CaptureStateTest, StopAnswersOnlyTheArmedTakeAndOnlyOnce) {
  const ArmedTake first = arm();
  const ArmedTake second = arm();  // replaces the first
  EXPECT_EQ(second.take_id, 2u);
  feed_loud_ms(100);

  auto stale = state->stop(first.take_id);
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.error(), "This take already ended.");

  auto audio = state->stop(second.take_id);
  ASSERT_TRUE(audio.ok());
  EXPECT_EQ(audio->samples.size(), 1600u);
  auto again = state->stop(second.take_id);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->samples.empty());
  EXPECT_EQ(again->sample_rate, 16000u);
}

TEST_F(CaptureStateTest, AStreamErrorIsReportedOnlyForATakeWithoutSamples) {
  for (const std::size_t before_error : {std::size_t{0}, std::size_t{480}}) {
    SCOPED_TRACE(before_error);
    open(16000, 1);
    const ArmedTake take = arm();
    feed(before_error, loud);
    state->on_stream_error("Microphone error: device removed");
    feed(480, loud);  // dropped while the error stands

    auto audio = state->stop(take.take_id);
    if (before_error == 0) {
      ASSERT_FALSE(audio.ok());
      EXPECT_EQ(audio.error(), "Microphone error: device removed");
    } else {
      ASSERT_TRUE(audio.ok());
      EXPECT_EQ(audio->samples.size(), before_error);
    }
    EXPECT_EQ(state->stream_error(), std::nullopt);  // taken out by the stop
  }

  // A reopened stream clears the error and its samples count again.
  state->on_stream_error("Microphone error: device removed");
  state->on_stream_opened(16000, 1);
  const ArmedTake take = arm();
  feed(480, loud);
  EXPECT_EQ(state->stop(take.take_id)->samples.size(), take.pre_roll + 480);
}

// The only microphone is unplugged and nothing replaces it: a press minutes later must not
// turn the last second heard before the unplug into a take, and the take says why it is empty.
TEST_F(CaptureStateTest, ALostStreamLeavesNoPreRollAndTakesEndWithTheReason) {
  const std::string no_microphone = "No microphone is available. Plug one in and try again.";
  open(16000, 1);
  feed_loud_ms(1000);
  ASSERT_EQ(state->ring_size(), 16000u);

  state->on_stream_error("Microphone error: device removed");
  EXPECT_EQ(state->ring_size(), 0u);
  EXPECT_EQ(meter->load(), 0.0f);
  // Pressed before the device thread has tried another microphone.
  ArmedTake take = arm();
  EXPECT_EQ(take.pre_roll, 0u);
  state->on_stream_unavailable(no_microphone);
  auto audio = state->stop(take.take_id);
  ASSERT_FALSE(audio.ok());
  // The error that ended the stream is the take's answer, not the failed reopen.
  EXPECT_EQ(audio.error(), "Microphone error: device removed");

  // Minutes later, still without a microphone.
  take = arm();
  EXPECT_EQ(take.pre_roll, 0u);
  audio = state->stop(take.take_id);
  ASSERT_FALSE(audio.ok());
  EXPECT_EQ(audio.error(), no_microphone);

  // A microphone that opens during the take clears the reason.
  take = arm();
  open(16000, 1);
  feed(480, loud);
  audio = state->stop(take.take_id);
  ASSERT_TRUE(audio.ok()) << audio.error();
  EXPECT_EQ(audio->samples, sent_range(16000, 480));
}

TEST_F(CaptureStateTest, ARingNotFedForMoreThanASecondIsNoPreRoll) {
  open(16000, 1);
  feed_loud_ms(1000);
  // The stream stalls without an error (or the computer sleeps) and a press comes later.
  clock.advance(1001ms);
  ArmedTake take = arm();
  EXPECT_EQ(take.pre_roll, 0u);
  ASSERT_TRUE(state->stop(take.take_id).ok());

  // Fed again, the ring is the moment before the press once more.
  feed_loud_ms(500);
  clock.advance(1000ms);
  take = arm();
  EXPECT_EQ(take.pre_roll, 8000u);
}

TEST_F(CaptureStateTest, AFormatChangeDuringATakeConvertsItAndCutsOnlyWhereItWouldHave) {
  open(16000, 1);
  const ArmedTake take = arm();
  // A ramp, which linear interpolation reproduces exactly.
  const auto ramp = [](std::size_t k) { return 0.2f + static_cast<float>(k) * 1e-6f; };
  feed(19000 * 16, ramp);

  open(48000, 2);
  EXPECT_EQ(state->ring_size(), 0u);
  EXPECT_EQ(state->ring_capacity(), 96000u);
  EXPECT_TRUE(take.pieces->drain().empty());  // no piece of its own at the switch

  // On in the new format to 20 s and a pause: one piece, both formats' audio in it.
  feed_loud_ms(1000);
  feed_quiet_ms(280);
  const std::vector<CapturedAudio> pieces = take.pieces->drain();
  ASSERT_EQ(pieces.size(), 1u);
  const CapturedAudio& piece = pieces[0];
  EXPECT_EQ(piece.sample_rate, 48000u);
  EXPECT_EQ(piece.channels, 2u);
  EXPECT_EQ(piece.duration_ms, 20280u);
  ASSERT_EQ(piece.samples.size(), 20280u * 96);
  for (const std::size_t frame :
       {std::size_t{0}, std::size_t{3}, std::size_t{30001}, std::size_t{19000 * 48 - 3}}) {
    SCOPED_TRACE(frame);
    const float expected = 0.2f + static_cast<float>(frame) / 3.0f * 1e-6f;
    EXPECT_NEAR(piece.samples[2 * frame], expected, 1e-6f);
    EXPECT_EQ(piece.samples[2 * frame + 1], piece.samples[2 * frame]);
  }
  // The audio after the switch follows as it came.
  EXPECT_EQ(std::vector<float>(piece.samples.begin() + 19000 * 96, piece.samples.end()),
            sent_range(19000 * 16, 1280 * 96));

  // The same format again keeps the ring.
  const std::size_t ring = state->ring_size();
  open(48000, 2);
  EXPECT_EQ(state->ring_size(), ring);
}

TEST_F(CaptureStateTest, AfterACutAQuietRestIsNotHandedOutAgain) {
  struct Case {
    const char* name;
    std::size_t loud_after_cut_ms;
    bool stream_fails;
    std::size_t expected_samples;
  };
  const Case cases[] = {
      // Only the last piece's overlap and quiet: nothing new to transcribe.
      {"quiet rest", 0, false, 0},
      // Pieces were cut, so the take did hear something: no error either.
      {"quiet rest, stream failed", 0, true, 0},
      {"speech after the cut", 100, false, (800 + 500 + 100) * 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = std::make_unique<CaptureState>(meter, clock);
    open(16000, 1);
    const ArmedTake take = arm();
    feed_loud_ms(25000);
    feed_quiet_ms(280);
    ASSERT_EQ(take.pieces->drain().size(), 1u);
    feed_quiet_ms(500);
    feed_loud_ms(c.loud_after_cut_ms);
    if (c.stream_fails) state->on_stream_error("Microphone error: device removed");

    auto rest = state->stop(take.take_id);
    ASSERT_TRUE(rest.ok()) << rest.error();
    EXPECT_EQ(rest->samples.size(), c.expected_samples);
  }
}

TEST(SampleRing, KeepsTheNewestSamplesOldestFirst) {
  SampleRing ring(5);
  ring.push(std::vector<float>{1, 2, 3});
  ring.push(std::vector<float>{4, 5, 6, 7});
  EXPECT_EQ(ring.copy(), (std::vector<float>{3, 4, 5, 6, 7}));
  ring.push(std::vector<float>{8, 9, 10, 11, 12, 13});
  EXPECT_EQ(ring.copy(), (std::vector<float>{9, 10, 11, 12, 13}));

  ring.set_capacity(3);
  EXPECT_EQ(ring.copy(), (std::vector<float>{11, 12, 13}));
  ring.set_capacity(6);
  ring.push(std::vector<float>{14});
  EXPECT_EQ(ring.copy(), (std::vector<float>{11, 12, 13, 14}));
}

}  // namespace
}  // namespace wisp
