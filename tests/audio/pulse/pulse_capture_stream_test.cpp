// The real warm capture stream on the PulseAudio backend and the private server: takes record
// what the microphone heard, and a take survives its microphone going away.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/pulse/pulse_test_server.h"
#include "audio/system_audio_backend.h"
#include "warm/capture_stream.h"

namespace wisp {
namespace {

using namespace std::chrono_literals;
using test::wait_until;

// The stream's conversion of s16 samples, so spliced speech can be found in a take exactly.
std::vector<float> as_floats(const std::vector<std::int16_t>& samples) {
  std::vector<float> out;
  out.reserve(samples.size());
  for (const std::int16_t sample : samples) out.push_back(static_cast<float>(sample) / 32767.0f);
  return out;
}

bool contains(const std::vector<float>& take, const std::vector<float>& part) {
  return std::search(take.begin(), take.end(), part.begin(), part.end()) != take.end();
}

double rms(const std::vector<float>& samples) {
  double sum = 0.0;
  for (const float sample : samples) sum += static_cast<double>(sample) * sample;
  return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

class PulseCaptureStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(test::pulse_dir().empty())
        << "these tests need the private server: run them under scripts/with_pulse_server.sh";
    backend_ = make_system_audio_backend();
  }

  void start(std::optional<std::string> preference = std::nullopt) {
    CaptureStreamOptions options;
    options.log_info = [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      logged_.push_back(line);
    };
    // The preference is in place before the stream first opens.
    if (preference) commands_->send(SetMicrophone{preference});
    stream_ = start_capture_stream(*backend_, commands_, meter_, options);
  }

  bool is_open_on(const std::string& name) {
    return wait_until([&] { return stream_->device_status().active_name == name; });
  }

  bool logged(const std::string& line) {
    std::lock_guard lock(mutex_);
    return std::find(logged_.begin(), logged_.end(), line) != logged_.end();
  }

  Result<CaptureHandle> arm(std::optional<std::string> name = std::nullopt) {
    auto reply = std::make_shared<OneShot<Result<CaptureHandle>>>();
    commands_->send(Arm{std::move(name), reply});
    auto handle = reply->receive_until(steady_clock(), steady_clock().now() + 8s);
    if (!handle) return fail("no reply");
    return std::move(*handle);
  }

  Result<CapturedAudio> stop(std::uint64_t take_id) {
    auto reply = std::make_shared<OneShot<Result<CapturedAudio>>>();
    commands_->send(Stop{take_id, reply});
    auto audio = reply->receive_until(steady_clock(), steady_clock().now() + 8s);
    if (!audio) return fail("no reply");
    return std::move(*audio);
  }

  // Splices speech into a microphone and waits until the feeder has written all of it, and a
  // little longer for the server to deliver it.
  void say(const std::string& fifo_name, const std::vector<std::int16_t>& speech) {
    const auto file = test::splice(fifo_name, speech);
    ASSERT_TRUE(wait_until([&] { return !std::filesystem::exists(file); }, 10s));
    std::this_thread::sleep_for(300ms);
  }

  std::unique_ptr<AudioBackend> backend_;
  std::shared_ptr<WarmChannel> commands_ = std::make_shared<WarmChannel>();
  std::shared_ptr<Meter> meter_ = std::make_shared<Meter>(0.0f);
  std::mutex mutex_;
  std::vector<std::string> logged_;
  // Stopped before the backend goes.
  std::unique_ptr<CaptureStream> stream_;
};

TEST_F(PulseCaptureStreamTest, TakeRecordsThePreRollAndTheSpeech) {
  start();
  ASSERT_TRUE(is_open_on("Test-Microphone"));
  EXPECT_EQ(stream_->device_status().status_line, "Test-Microphone · system default");
  EXPECT_TRUE(logged("warm stream opened/reopened reason=launch"));
  // Longer than the ring's second, so the take starts with exactly one second of the room.
  std::this_thread::sleep_for(1200ms);

  auto handle = arm();
  ASSERT_TRUE(handle.ok()) << handle.error();
  EXPECT_EQ(handle->pre_roll, 16000u);
  const std::vector<std::int16_t> speech =
      test::speech_samples("the quick brown fox jumps over the lazy dog");
  say("mic", speech);
  auto audio = stop(handle->take_id);
  ASSERT_TRUE(audio.ok()) << audio.error();

  EXPECT_EQ(audio->sample_rate, 16000u);
  EXPECT_EQ(audio->channels, 1u);
  EXPECT_GE(audio->samples.size(), handle->pre_roll + speech.size());
  // The pre-roll is the feeder's silence; the speech follows it sample for sample.
  const std::vector<float> pre_roll(audio->samples.begin(),
                                    audio->samples.begin() + handle->pre_roll);
  EXPECT_EQ(rms(pre_roll), 0.0);
  EXPECT_TRUE(contains(audio->samples, as_floats(speech)));
  EXPECT_GT(rms(audio->samples), 0.02);
  EXPECT_TRUE(handle->pieces->drain().empty());
}

// Between takes the stream idles on large buffers; the arm makes it live. The take must still
// begin with the whole second before the arm and go on from there without a gap: the ring's
// samples first, then what the server held back, then the rest, each exactly as the feeder
// wrote it.
TEST_F(PulseCaptureStreamTest, ATakeArmedAfterALongIdleHasItsWholePreRollInOrderSampleForSample) {
  start();
  ASSERT_TRUE(is_open_on("Test-Microphone"));
  std::this_thread::sleep_for(3s);

  // Three seconds of samples that are all different and none silent, armed in the middle.
  std::vector<std::int16_t> ramp(48000);
  for (int k = 0; k < 48000; ++k)
    ramp[k] = static_cast<std::int16_t>(k < 24000 ? k - 24000 : k - 23999);
  const auto file = test::splice("mic", ramp);
  std::this_thread::sleep_for(1500ms);
  auto handle = arm();
  ASSERT_TRUE(handle.ok()) << handle.error();
  EXPECT_EQ(handle->pre_roll, 16000u);
  ASSERT_TRUE(wait_until([&] { return !std::filesystem::exists(file); }, 10s));
  std::this_thread::sleep_for(300ms);
  auto audio = stop(handle->take_id);
  ASSERT_TRUE(audio.ok()) << audio.error();

  // The take is a tail of the ramp, from its first sample on, then the feeder's silence.
  const std::vector<float> expected = as_floats(ramp);
  const std::vector<float>& take = audio->samples;
  ASSERT_GE(take.size(), handle->pre_roll);
  const auto start_in_ramp = std::find(expected.begin(), expected.end(), take.front());
  ASSERT_NE(start_in_ramp, expected.end()) << "the pre-roll does not start inside the ramp";
  const auto ramp_left = static_cast<std::size_t>(expected.end() - start_in_ramp);
  EXPECT_GT(ramp_left, 16000u) << "armed after the ramp's end: the pre-roll was not in it";
  ASSERT_GE(take.size(), ramp_left);
  EXPECT_TRUE(std::equal(start_in_ramp, expected.end(), take.begin()));
  EXPECT_EQ(
      rms(std::vector<float>(take.begin() + static_cast<std::ptrdiff_t>(ramp_left), take.end())),
      0.0);
}

TEST_F(PulseCaptureStreamTest, UnpluggedMicrophoneMidTakeReopensOnTheDefaultAndKeepsTheTake) {
  const std::uint32_t module = test::plug_source("usbmic", "USB Mic");
  start("USB Mic");
  ASSERT_TRUE(is_open_on("USB Mic"));
  auto handle = arm("USB Mic");
  ASSERT_TRUE(handle.ok()) << handle.error();
  const std::vector<std::int16_t> before = test::speech_samples("before the cable came out");
  say("usbmic", before);

  test::unplug_source(module);
  ASSERT_TRUE(is_open_on("Test-Microphone"));
  EXPECT_TRUE(
      wait_until([&] { return logged("warm stream opened/reopened reason=stream-error"); }));
  EXPECT_EQ(stream_->device_status().status_line,
            "Using Test-Microphone. USB Mic isn't available.");
  EXPECT_TRUE(stream_->device_status().fallback);
  const std::vector<std::int16_t> after = test::speech_samples("and after it");
  say("mic", after);

  auto audio = stop(handle->take_id);
  ASSERT_TRUE(audio.ok()) << audio.error();
  EXPECT_TRUE(contains(audio->samples, as_floats(before)));
  EXPECT_TRUE(contains(audio->samples, as_floats(after)));
}

TEST_F(PulseCaptureStreamTest, AMicrophoneIn24BitSamplesIsOpenedAndRecorded) {
  const std::uint32_t module = test::plug_source("studiomic", "Studio Mic", "s24-32le", 48000, 2);
  start("Studio Mic");
  ASSERT_TRUE(is_open_on("Studio Mic"));
  EXPECT_EQ(stream_->device_status().status_line, "Studio Mic");
  auto handle = arm("Studio Mic");
  ASSERT_TRUE(handle.ok()) << handle.error();

  // 2000 stereo frames at half scale (0x400000 in 32 bits), as the bytes the pipe source reads.
  const std::vector<std::uint8_t> frame{0, 0, 0x40, 0, 0, 0, 0x40, 0};
  std::vector<std::int16_t> bytes(2000 * frame.size() / 2);
  for (std::size_t k = 0; k < 2000; ++k)
    std::memcpy(reinterpret_cast<std::uint8_t*>(bytes.data()) + k * frame.size(), frame.data(),
                frame.size());
  say("studiomic", bytes);

  auto audio = stop(handle->take_id);
  ASSERT_TRUE(audio.ok()) << audio.error();
  EXPECT_EQ(audio->sample_rate, 48000u);
  EXPECT_EQ(audio->channels, 2u);
  const auto half_scale = std::count_if(audio->samples.begin(), audio->samples.end(),
                                        [](float v) { return std::abs(v - 0.5f) < 1e-3f; });
  EXPECT_GE(half_scale, 4000);
  test::unplug_source(module);
}

}  // namespace
}  // namespace wisp
