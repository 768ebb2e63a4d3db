#include "warm/capture_stream.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/eventually.h"
#include "support/fake_audio_backend.h"
#include "support/manual_clock.h"

namespace wisp {
namespace {

using namespace std::chrono_literals;
using test::FakeAudioBackend;
using test::FakeDevice;

constexpr InputFormat kMono16k{16000, 1, SampleFormat::I16, "s16le"};

using test::eventually;

// A loud 30 ms buffer of 16-bit samples.
std::vector<std::int16_t> loud_buffer() { return std::vector<std::int16_t>(480, 8000); }

class CaptureStreamTest : public testing::Test {
 protected:
  void start() {
    CaptureStreamOptions options;
    options.clock = &clock;
    options.log_info = [this](const std::string& line) {
      std::lock_guard lock(mutex);
      logged.push_back(line);
    };
    stream = start_capture_stream(audio, commands, meter, options);
    settle();
  }

  // Waits until the device thread has dealt with every change so far and sleeps.
  void settle() { ASSERT_TRUE(eventually([&] { return stream->device_loop_at_rest(); })); }

  // Moves the device thread's clock by `by`, then settles.
  void run_pass(std::chrono::milliseconds by = 40ms) {
    clock.advance(by);
    settle();
  }

  Result<CaptureHandle> arm(std::optional<std::string> name = std::nullopt) {
    auto reply = std::make_shared<OneShot<Result<CaptureHandle>>>();
    EXPECT_TRUE(commands->send(Arm{std::move(name), reply}));
    auto handle = reply->receive_until(steady_clock(), steady_clock().now() + 5s);
    if (!handle) return fail("no reply");
    return std::move(*handle);
  }

  Result<CapturedAudio> stop(std::uint64_t take_id) {
    auto reply = std::make_shared<OneShot<Result<CapturedAudio>>>();
    EXPECT_TRUE(commands->send(Stop{take_id, reply}));
    auto audio_left = reply->receive_until(steady_clock(), steady_clock().now() + 5s);
    if (!audio_left) return fail("no reply");
    return std::move(*audio_left);
  }

  // Commands are served in order: once a stop has been answered, everything sent before it was
  // served too.
  void set_microphone(std::optional<std::string> name) {
    ASSERT_TRUE(commands->send(SetMicrophone{std::move(name)}));
    (void)stop(999);
  }

  std::vector<std::string> logs() {
    std::lock_guard lock(mutex);
    return logged;
  }

  FakeAudioBackend audio;
  test::ManualClock clock;
  std::shared_ptr<WarmChannel> commands = std::make_shared<WarmChannel>();
  std::shared_ptr<Meter> meter = std::make_shared<Meter>(0.0f);
  std::mutex mutex;
  std::vector<std::string> logged;
  std::unique_ptr<CaptureStream> stream;
};

TEST_F(CaptureStreamTest, ATakeSurvivesUnpluggingItsMicrophoneAndTheStreamReturnsWhenItIsBack) {
  audio.add_device({.name = "Microphone Array", .format = kMono16k});
  audio.add_device({.name = "USB Mic", .format = kMono16k});
  audio.set_default("Microphone Array");
  start();
  EXPECT_EQ(audio.running_devices(), std::vector<std::string>{"Microphone Array"});
  EXPECT_EQ(stream->device_status().status_line, "Microphone Array · system default");

  set_microphone("USB Mic");
  run_pass();
  EXPECT_EQ(audio.running_devices(), std::vector<std::string>{"USB Mic"});

  auto handle = arm("USB Mic");
  ASSERT_TRUE(handle.ok());
  EXPECT_EQ(handle->active_name, "USB Mic");
  EXPECT_EQ(handle->notice, "USB Mic");
  EXPECT_FALSE(handle->fallback);
  EXPECT_EQ(handle->pre_roll, 0u);
  ASSERT_EQ(audio.push(loud_buffer()), 1u);
  EXPECT_GT(handle->meter->load(), 0.2f);
  EXPECT_TRUE(handle->first_sample->get());

  audio.remove_device("USB Mic");
  run_pass();
  EXPECT_EQ(audio.running_devices(), std::vector<std::string>{"Microphone Array"});
  const CaptureDeviceStatus fallback = stream->device_status();
  EXPECT_EQ(fallback.active_name, "Microphone Array");
  EXPECT_EQ(fallback.status_line, "Using Microphone Array. USB Mic isn't available.");
  EXPECT_TRUE(fallback.fallback);
  ASSERT_EQ(audio.push(loud_buffer()), 1u);

  auto recorded = stop(handle->take_id);
  ASSERT_TRUE(recorded.ok()) << recorded.error();
  EXPECT_EQ(recorded->samples.size(), 960u);  // both devices' samples, no error reported

  // Back again: the device list changed while a fallback is open, so the wanted one returns.
  audio.add_device({.name = "USB Mic", .format = kMono16k});
  run_pass();
  EXPECT_EQ(audio.running_devices(), std::vector<std::string>{"USB Mic"});
  EXPECT_EQ(stream->device_status().status_line, "USB Mic");
  EXPECT_FALSE(stream->device_status().fallback);

  EXPECT_EQ(logs(),
            (std::vector<std::string>{"warm stream opened/reopened reason=launch",
                                      "warm stream opened/reopened reason=preference",
                                      "warm stream opened/reopened reason=stream-error",
                                      "warm stream opened/reopened reason=device-changed"}));
}

TEST_F(CaptureStreamTest, FollowsTheSystemDefaultButNotOtherDeviceChanges) {
  audio.add_device({.name = "Microphone Array", .format = kMono16k});
  audio.set_default("Microphone Array");
  start();

  audio.add_device({.name = "USB Mic", .format = kMono16k});  // not the default: ignored
  run_pass();
  EXPECT_EQ(audio.running_devices(), std::vector<std::string>{"Microphone Array"});
  EXPECT_EQ(audio.streams_built(), 1u);

  audio.set_default("USB Mic");
  run_pass();
  EXPECT_EQ(audio.running_devices(), std::vector<std::string>{"USB Mic"});
  EXPECT_EQ(stream->device_status().status_line, "USB Mic · system default");
  EXPECT_EQ(logs().back(), "warm stream opened/reopened reason=device-changed");

  // A preference that names the open device, however spaced, keeps the stream.
  set_microphone("  USB   Mic ");
  run_pass();
  EXPECT_EQ(audio.streams_built(), 2u);
}

TEST_F(CaptureStreamTest, ATakeArmedBeforeAnyMicrophoneFillsOnceOneOpens) {
  start();
  EXPECT_EQ(logs(), std::vector<std::string>{
                        "warm stream open failed reason=launch err=No microphone is available."});

  auto handle = arm();
  ASSERT_TRUE(handle.ok());
  EXPECT_EQ(handle->notice, "Microphone reconnecting");
  EXPECT_EQ(handle->active_name, "");

  const std::size_t listed = audio.listings();
  run_pass(360ms);  // no attempt before the reopen delay
  EXPECT_EQ(audio.listings(), listed);
  run_pass();  // the same failure again within 5 s is not logged
  EXPECT_GT(audio.listings(), listed);
  EXPECT_EQ(logs().size(), 1u);
  run_pass(5000ms);
  EXPECT_EQ(logs().size(), 2u);

  audio.add_device({.name = "Headset", .format = kMono16k});
  run_pass(360ms);  // tried again every 400 ms, as after a failed reopen
  EXPECT_EQ(logs().size(), 2u);
  run_pass();
  EXPECT_EQ(logs().back(), "warm stream opened/reopened reason=launch");
  ASSERT_EQ(audio.push(loud_buffer()), 1u);
  auto recorded = stop(handle->take_id);
  ASSERT_TRUE(recorded.ok());
  EXPECT_EQ(recorded->samples.size(), 480u);
  EXPECT_EQ(recorded->sample_rate, 16000u);
}

TEST_F(CaptureStreamTest, AfterAFailedReopenItRetriesEvery400Ms) {
  audio.add_device({.name = "Headset", .format = kMono16k});
  start();
  auto handle = arm();
  ASSERT_TRUE(handle.ok());

  audio.add_device({.name = "Busy", .format = kMono16k, .start_error = "device in use"});
  audio.remove_device("Headset");
  run_pass();  // the failed stream is dropped 40 ms after it opened, and one attempt fails
  EXPECT_EQ(audio.streams_built(), 2u);
  for (int pass = 0; pass < 9; ++pass) run_pass();  // 360 ms: no attempt yet
  EXPECT_EQ(audio.streams_built(), 2u);
  run_pass();  // 400 ms
  EXPECT_EQ(audio.streams_built(), 3u);
  EXPECT_EQ(logs(), (std::vector<std::string>{
                        "warm stream opened/reopened reason=launch",
                        "warm stream open failed reason=stream-error err=Couldn't open a "
                        "microphone. Busy: couldn't start Busy: device in use"}));

  // The take saw the error and nothing else.
  auto recorded = stop(handle->take_id);
  ASSERT_FALSE(recorded.ok());
  EXPECT_EQ(recorded.error(), "Microphone error: device removed");
}

// A device whose streams fail as soon as they open must not keep the thread and the sound
// service busy: nothing else paces these reopens.
TEST_F(CaptureStreamTest, AStreamThatFailsAtOnceIsReopenedNoSoonerThan40MsAfterItOpened) {
  audio.add_device({.name = "Headset", .format = kMono16k});
  start();
  for (std::size_t reopened = 2; reopened <= 4; ++reopened) {
    audio.fail_streams("the device was invalidated");
    settle();
    EXPECT_EQ(audio.streams_built(), reopened - 1);
    run_pass(39ms);
    EXPECT_EQ(audio.streams_built(), reopened - 1);
    run_pass(1ms);
    EXPECT_EQ(audio.streams_built(), reopened);
  }
}

TEST_F(CaptureStreamTest, AfterTheOnlyMicrophoneIsUnpluggedAPressRecordsNothingStaleAndSaysWhy) {
  audio.add_device({.name = "USB Headset", .format = kMono16k});
  start();
  for (int k = 0; k < 40; ++k) ASSERT_EQ(audio.push(loud_buffer()), 1u);  // 1.2 s heard

  audio.remove_device("USB Headset");
  run_pass();  // the failed stream is dropped; nothing else opens
  EXPECT_TRUE(audio.running_devices().empty());
  for (int pass = 0; pass < 20; ++pass) run_pass(5000ms);  // minutes go by
  EXPECT_EQ(meter->load(), 0.0f);

  auto handle = arm();
  ASSERT_TRUE(handle.ok());
  EXPECT_EQ(handle->pre_roll, 0u);
  auto recorded = stop(handle->take_id);
  ASSERT_FALSE(recorded.ok());
  EXPECT_EQ(recorded.error(), "No microphone is available. Plug one in and try again.");
}

TEST_F(CaptureStreamTest, AMicrophoneChangeSurvivesAFailedListing) {
  audio.add_device({.name = "Microphone Array", .format = kMono16k});
  audio.add_device({.name = "USB Mic", .format = kMono16k});
  audio.set_default("Microphone Array");
  start();

  audio.fail_listing("the device service is restarting");
  const std::size_t listed = audio.listings();
  set_microphone("USB Mic");
  settle();  // looked at at once, without the clock moving
  EXPECT_EQ(audio.listings(), listed + 1);
  EXPECT_EQ(audio.running_devices(), std::vector<std::string>{"Microphone Array"});

  // The change stays pending but is asked about again only after the reopen delay, and the
  // repeated failure is logged once.
  for (int pass = 0; pass < 9; ++pass) run_pass();  // 360 ms
  EXPECT_EQ(audio.listings(), listed + 1);
  run_pass();  // 400 ms
  EXPECT_EQ(audio.listings(), listed + 2);
  for (int pass = 0; pass < 30; ++pass) run_pass();  // 1.6 s of failures
  EXPECT_EQ(audio.listings(), listed + 5);
  const std::string failure =
      "warm stream device check failed reason=preference err=the device service is restarting";
  const std::vector<std::string> lines = logs();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), failure), 1);

  audio.fail_listing(std::nullopt);
  for (int pass = 0; pass < 10 && audio.running_devices() != std::vector<std::string>{"USB Mic"};
       ++pass) {
    run_pass();
  }
  EXPECT_EQ(audio.running_devices(), std::vector<std::string>{"USB Mic"});
  EXPECT_EQ(logs().back(), "warm stream opened/reopened reason=preference");
}

TEST_F(CaptureStreamTest, APreferenceForAnAbsentDeviceIsFollowedWhenItIsPluggedIn) {
  audio.add_device({.name = "Microphone Array", .format = kMono16k});
  audio.set_default("Microphone Array");
  start();

  set_microphone("USB Mic");
  run_pass();  // the default stays open, now as a fallback
  EXPECT_EQ(audio.streams_built(), 1u);
  const CaptureDeviceStatus kept = stream->device_status();
  EXPECT_EQ(kept.status_line, "Using Microphone Array. USB Mic isn't available.");
  EXPECT_TRUE(kept.fallback);

  audio.add_device({.name = "USB Mic", .format = kMono16k});
  run_pass();
  EXPECT_EQ(audio.running_devices(), std::vector<std::string>{"USB Mic"});
  EXPECT_EQ(stream->device_status().status_line, "USB Mic");
}

TEST_F(CaptureStreamTest, ATakeNobodyWaitsForIsStoppedAtOnce) {
  audio.add_device({.name = "Headset", .format = kMono16k});
  start();
  auto reply = std::make_shared<OneShot<Result<CaptureHandle>>>();
  reply->abandon();
  ASSERT_TRUE(commands->send(Arm{std::nullopt, reply}));
  (void)stop(999);  // wait until the arm was served

  ASSERT_EQ(audio.push(loud_buffer()), 1u);
  auto recorded = stop(1);
  ASSERT_TRUE(recorded.ok());
  EXPECT_TRUE(recorded->samples.empty());
}

// The pace changes at an arm and a stop without waiting for the device loop's next pass: the
// clock stands still in between.
TEST_F(CaptureStreamTest, TheStreamIdlesBetweenTakesAndIsLiveFromTheArmToTheStop) {
  audio.add_device({.name = "Microphone Array", .format = kMono16k});
  audio.add_device({.name = "USB Mic", .format = kMono16k});
  audio.set_default("Microphone Array");
  start();
  EXPECT_EQ(audio.pace_of("Microphone Array"), StreamPace::Idle);

  auto handle = arm();
  ASSERT_TRUE(handle.ok());
  EXPECT_TRUE(eventually([&] { return audio.pace_of("Microphone Array") == StreamPace::Live; }));
  ASSERT_TRUE(stop(handle->take_id).ok());
  EXPECT_TRUE(eventually([&] { return audio.pace_of("Microphone Array") == StreamPace::Idle; }));

  // An arm nobody waits for ends at once, and so does its pace.
  auto abandoned = std::make_shared<OneShot<Result<CaptureHandle>>>();
  abandoned->abandon();
  ASSERT_TRUE(commands->send(Arm{std::nullopt, abandoned}));
  (void)stop(999);
  EXPECT_TRUE(eventually([&] { return audio.pace_of("Microphone Array") == StreamPace::Idle; }));

  // A stream that replaces another starts live; it idles again unless a take is armed.
  audio.set_default("USB Mic");
  run_pass();
  EXPECT_EQ(audio.pace_of("USB Mic"), StreamPace::Idle);
  handle = arm();
  ASSERT_TRUE(handle.ok());
  EXPECT_TRUE(eventually([&] { return audio.pace_of("USB Mic") == StreamPace::Live; }));
  audio.remove_device("USB Mic");
  run_pass();
  EXPECT_EQ(audio.pace_of("Microphone Array"), StreamPace::Live);
  ASSERT_TRUE(stop(handle->take_id).ok());
  EXPECT_TRUE(eventually([&] { return audio.pace_of("Microphone Array") == StreamPace::Idle; }));
}

// The settings page reads the meter every 120 ms while it shows it; nothing tells the stream
// when it stops. The first read wakes the idle stream without the clock moving.
TEST_F(CaptureStreamTest, AMeterThatIsReadKeepsTheStreamLiveUntilUnreadForASecond) {
  audio.add_device({.name = "Headset", .format = kMono16k});
  start();
  EXPECT_EQ(audio.pace_of("Headset"), StreamPace::Idle);

  (void)meter->load();
  settle();
  EXPECT_EQ(audio.pace_of("Headset"), StreamPace::Live);
  for (int poll = 0; poll < 10; ++poll) {  // 1.2 s of polls
    run_pass(120ms);
    (void)meter->load();
    EXPECT_EQ(audio.pace_of("Headset"), StreamPace::Live);
  }
  run_pass(960ms);
  EXPECT_EQ(audio.pace_of("Headset"), StreamPace::Live);
  run_pass();  // a second since the last read
  EXPECT_EQ(audio.pace_of("Headset"), StreamPace::Idle);

  // A take's own readings of the meter end with the take, a second later.
  auto handle = arm();
  ASSERT_TRUE(handle.ok());
  (void)handle->meter->load();
  ASSERT_TRUE(stop(handle->take_id).ok());
  run_pass();
  EXPECT_EQ(audio.pace_of("Headset"), StreamPace::Live);
  run_pass(960ms);
  EXPECT_EQ(audio.pace_of("Headset"), StreamPace::Idle);
}

TEST_F(CaptureStreamTest, DestroyingItClosesTheStreamAndTheChannel) {
  audio.add_device({.name = "Headset", .format = kMono16k});
  start();
  EXPECT_EQ(audio.subscribers(), 1u);
  stream.reset();
  EXPECT_TRUE(audio.running_devices().empty());
  EXPECT_EQ(audio.subscribers(), 0u);
  EXPECT_FALSE(commands->send(SetMicrophone{std::nullopt}));
}

}  // namespace
}  // namespace wisp
