// The PulseAudio backend against a real server (scripts/with_pulse_server.sh): its sources,
// the default, formats, notifications and record streams on pipe sources fed in real time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pulse/def.h>
#include <pulse/error.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/pulse/backend_fixture.h"
#include "audio/stream_format_pulse.h"

namespace wisp {
namespace {

using test::EventCounts;
using test::kTestMicrophone;
using test::pactl;
using test::plug_clocked_source;
using test::plug_source;
using test::PulseBackendTest;
using test::Recorder;
using test::unplug_source;
using test::wait_until;
using ::testing::Contains;
using ::testing::Not;
using ::testing::Optional;

TEST_F(PulseBackendTest, ListsSourcesWithoutMonitorsAndTheServersDefault) {
  const auto listed = names();
  EXPECT_THAT(listed, Contains(Optional(std::string(kTestMicrophone))));
  // The null sink's monitor is a source too, but no microphone.
  for (const auto& name : listed)
    EXPECT_THAT(name.value_or(""), Not(::testing::StartsWith("Monitor of")));
  EXPECT_THAT(backend_->default_input_name(), Optional(std::string(kTestMicrophone)));
}

TEST_F(PulseBackendTest, PluggedSourceAppearsAndDisappearsWithNotifications) {
  EventCounts events;
  auto subscription = backend_->subscribe(events.callback());
  ASSERT_TRUE(subscription.ok()) << subscription.error();

  const std::uint32_t module = plug_source("usbmic", "USB Mic");
  EXPECT_TRUE(wait_until([&] { return events.changed > 0; }));
  const auto plugged = names();
  const auto usb = std::find(plugged.begin(), plugged.end(), "USB Mic");
  ASSERT_NE(usb, plugged.end());
  // The server's order: the new source after the one that was there first.
  EXPECT_LT(std::find(plugged.begin(), plugged.end(), kTestMicrophone), usb);

  const int changes = events.changed;
  unplug_source(module);
  EXPECT_TRUE(wait_until([&] { return events.changed > changes; }));
  EXPECT_THAT(names(), Not(Contains(Optional(std::string("USB Mic")))));
  // Neither event touched the default.
  EXPECT_EQ(events.default_changed, 0);
  EXPECT_THAT(backend_->default_input_name(), Optional(std::string(kTestMicrophone)));
}

TEST_F(PulseBackendTest, NewDefaultSourceIsReported) {
  const std::uint32_t module = plug_source("usbmic", "USB Mic");
  EventCounts events;
  auto subscription = backend_->subscribe(events.callback());
  ASSERT_TRUE(subscription.ok()) << subscription.error();

  pactl("set-default-source usbmic");
  EXPECT_TRUE(wait_until([&] { return events.default_changed == 1; }));
  EXPECT_THAT(backend_->default_input_name(), Optional(std::string("USB Mic")));

  // An output's monitor as the default (what a server without microphones does) is no
  // microphone.
  pactl("set-default-source null.monitor");
  EXPECT_TRUE(wait_until([&] { return events.default_changed == 2; }));
  EXPECT_EQ(backend_->default_input_name(), std::nullopt);

  pactl("set-default-source testmic");
  EXPECT_TRUE(wait_until([&] { return events.default_changed == 3; }));
  EXPECT_THAT(backend_->default_input_name(), Optional(std::string(kTestMicrophone)));
  unplug_source(module);

  // A destroyed subscription hears nothing more.
  subscription->reset();
  const int changes = events.changed;
  unplug_source(plug_source("usbmic", "USB Mic"));
  EXPECT_TRUE(wait_until([&] { return names().size() == 1; }));
  EXPECT_EQ(events.changed, changes);
}

// The bytes of `frames` frames of one repeated frame, as the s16 samples the feeder plays
// (a pipe source takes bytes, whatever its format).
std::vector<std::int16_t> repeated_frames(const std::vector<std::uint8_t>& frame,
                                          std::size_t frames) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t k = 0; k < frames; ++k) bytes.insert(bytes.end(), frame.begin(), frame.end());
  if (bytes.size() % 2) bytes.push_back(0);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), bytes.size());
  return samples;
}

// The feeder writes 320-byte chunks, which a pipe source of 3-byte samples cannot take (the
// server aborts), so packed 24-bit sources are checked by the mapping alone.
TEST(PulseFormat, EveryFormatTheCoreDoesNotReadIsRecordedAsFloat32) {
  for (const pa_sample_format_t own : {PA_SAMPLE_S24LE, PA_SAMPLE_S24BE, PA_SAMPLE_U8,
                                       PA_SAMPLE_ALAW, PA_SAMPLE_ULAW, PA_SAMPLE_FLOAT32BE}) {
    SCOPED_TRACE(pa_sample_format_to_string(own));
    const pa_sample_spec source{own, 48000, 2};
    const InputFormat format = pulse::input_format_of(source);
    EXPECT_EQ(format.format, SampleFormat::F32);
    EXPECT_EQ(format.format_name, "float32le");
    EXPECT_EQ(format.sample_rate, 48000u);
    EXPECT_EQ(format.channels, 2u);
    const std::optional<pa_sample_spec> recorded = pulse::pulse_format_of(format);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->format, PA_SAMPLE_FLOAT32NE);
  }
}

TEST_F(PulseBackendTest, SourcesInOtherFormatsAreRecordedAsFloats) {
  struct Case {
    const char* pulse_format;
    int rate;
    int channels;
    SampleFormat format;
    const char* name;
    std::vector<std::uint8_t> half_scale_frame;  // empty: not played
  };
  const Case cases[] = {
      {"float32le", 48000, 2, SampleFormat::F32, "float32le", {}},
      {"s32le", 44100, 1, SampleFormat::I32, "s32le", {}},
      // 24 bits in 32: 0x400000 is half scale.
      {"s24-32le", 48000, 2, SampleFormat::F32, "float32le", {0, 0, 0x40, 0, 0, 0, 0x40, 0}},
      {"u8", 8000, 1, SampleFormat::F32, "float32le", {0xC0}},
      {"s16be", 16000, 1, SampleFormat::F32, "float32le", {0x40, 0x00}},
  };
  auto own = backend_->default_input_format(kTestMicrophone);
  ASSERT_TRUE(own.ok()) << own.error();
  EXPECT_EQ(own->format, SampleFormat::I16);
  EXPECT_EQ(own->format_name, "s16le");
  EXPECT_EQ(own->sample_rate, 16000u);
  EXPECT_EQ(own->channels, 1u);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.pulse_format);
    const std::uint32_t module =
        plug_source("formatmic", "Format Mic", c.pulse_format, c.rate, c.channels);
    auto format = backend_->default_input_format("Format Mic");
    ASSERT_TRUE(format.ok()) << format.error();
    EXPECT_EQ(format->format, c.format);
    EXPECT_EQ(format->format_name, c.name);
    EXPECT_EQ(format->sample_rate, static_cast<std::uint32_t>(c.rate));
    EXPECT_EQ(format->channels, c.channels);
    if (!c.half_scale_frame.empty()) {
      std::mutex mutex;
      std::vector<float> heard;
      auto stream = backend_->build_input_stream(
          "Format Mic", *format,
          [&](const void* data, std::size_t count) {
            std::vector<float> floats(count);
            std::memcpy(floats.data(), data, count * sizeof(float));
            std::lock_guard lock(mutex);
            heard.insert(heard.end(), floats.begin(), floats.end());
          },
          [](const std::string&) {});
      ASSERT_TRUE(stream.ok()) << stream.error();
      ASSERT_TRUE((*stream)->start().ok());
      test::splice("formatmic", repeated_frames(c.half_scale_frame, 2000));
      const auto half_scale_samples = [&] {
        std::lock_guard lock(mutex);
        return std::count_if(heard.begin(), heard.end(),
                             [](float v) { return std::abs(v - 0.5f) < 1e-3f; });
      };
      EXPECT_TRUE(wait_until([&] { return half_scale_samples() >= 1000 * c.channels; },
                             std::chrono::seconds(10)));
    }
    unplug_source(module);
  }
}

TEST_F(PulseBackendTest, UnknownDeviceFails) {
  EXPECT_FALSE(backend_->default_input_format("No Such Mic").ok());
  Recorder recorder;
  InputFormat format{16000, 1, SampleFormat::I16, "s16le"};
  EXPECT_FALSE(
      backend_
          ->build_input_stream("No Such Mic", format, recorder.on_samples(), recorder.on_error())
          .ok());
}

TEST_F(PulseBackendTest, StreamDeliversTheMicrophonesSamplesExactly) {
  Recorder recorder;
  auto stream = open_stream(kTestMicrophone, recorder);
  ASSERT_TRUE(stream);
  // A tenth of a second of the feeder's silence first.
  ASSERT_TRUE(wait_until([&] { return recorder.sample_count() >= 1600; }));
  const auto before = recorder.samples();
  EXPECT_EQ(test::rms(before.data(), before.size()), 0.0);

  const std::vector<std::int16_t> speech = test::speech_samples("the quick brown fox");
  ASSERT_GT(speech.size(), 8000u);
  test::splice("mic", speech);
  auto contains_speech = [&] {
    const auto samples = recorder.samples();
    return std::search(samples.begin(), samples.end(), speech.begin(), speech.end()) !=
           samples.end();
  };
  EXPECT_TRUE(wait_until(contains_speech, std::chrono::seconds(10)));
  EXPECT_GT(test::rms(speech.data(), speech.size()), 0.05);
  EXPECT_THAT(recorder.errors(), ::testing::IsEmpty());
}

// The size of the callback that delivered the middle one of the samples delivered from the
// `from`-th callback on: what most audio arrives in, whatever odd small callbacks there are.
std::size_t typical_delivery(const Recorder& recorder, std::size_t from) {
  std::vector<std::size_t> sizes = recorder.deliveries();
  sizes.erase(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(from));
  std::sort(sizes.begin(), sizes.end());
  std::size_t total = 0;
  for (const std::size_t size : sizes) total += size;
  std::size_t seen = 0;
  for (const std::size_t size : sizes) {
    seen += size;
    if (2 * seen >= total) return size;
  }
  return 0;
}

// A null source reads its clock by the latency its streams ask for, as a sound card does; a
// pipe source would hand on each write of the feeder whatever the stream asks.
TEST_F(PulseBackendTest, AnIdleStreamOnASoundCardGetsLargeBuffersAndALiveOneSmallOnes) {
  const std::uint32_t module = plug_clocked_source("cardmic", "Card Mic");
  Recorder recorder;
  auto stream = open_stream("Card Mic", recorder);
  ASSERT_TRUE(stream);
  ASSERT_TRUE(wait_until([&] { return recorder.sample_count() >= 1600; }));

  // Half a second to settle, then a second and a half measured.
  const auto typical_at = [&](StreamPace pace) {
    stream->set_pace(pace);
    const std::size_t settled = recorder.sample_count() + 8000;
    EXPECT_TRUE(wait_until([&] { return recorder.sample_count() >= settled; }));
    const std::size_t from = recorder.deliveries().size();
    const std::size_t enough = recorder.sample_count() + 24000;
    EXPECT_TRUE(wait_until([&] { return recorder.sample_count() >= enough; }));
    return typical_delivery(recorder, from);
  };
  EXPECT_GE(typical_at(StreamPace::Idle), 1200u);  // 75 ms or more
  EXPECT_LE(typical_at(StreamPace::Live), 640u);   // 40 ms at most
  EXPECT_THAT(recorder.errors(), ::testing::IsEmpty());
  stream.reset();
  unplug_source(module);
}

// However often the pace changes, the stream hands on every sample once and in order.
TEST_F(PulseBackendTest, ChangingThePaceLosesAndReordersNoSample) {
  Recorder recorder;
  auto stream = open_stream(kTestMicrophone, recorder);
  ASSERT_TRUE(stream);
  ASSERT_TRUE(wait_until([&] { return recorder.sample_count() >= 1600; }));

  // Two seconds of samples that are all different and none silent.
  std::vector<std::int16_t> ramp(32000);
  for (int k = 0; k < 32000; ++k)
    ramp[k] = static_cast<std::int16_t>(k < 16000 ? k - 16000 : k - 15999);
  const auto file = test::splice("mic", ramp);
  for (int change = 0; std::filesystem::exists(file); ++change) {
    stream->set_pace(change % 2 == 0 ? StreamPace::Idle : StreamPace::Live);
    std::this_thread::sleep_for(std::chrono::milliseconds(70));
  }
  stream->set_pace(StreamPace::Live);
  auto contains_ramp = [&] {
    const auto samples = recorder.samples();
    return std::search(samples.begin(), samples.end(), ramp.begin(), ramp.end()) != samples.end();
  };
  EXPECT_TRUE(wait_until(contains_ramp, std::chrono::seconds(5)));
  EXPECT_THAT(recorder.errors(), ::testing::IsEmpty());
}

TEST_F(PulseBackendTest, UnpluggingTheStreamsSourceReportsOneError) {
  const std::uint32_t module = plug_source("usbmic", "USB Mic");
  Recorder recorder;
  auto stream = open_stream("USB Mic", recorder);
  ASSERT_TRUE(stream);
  ASSERT_TRUE(wait_until([&] { return recorder.sample_count() >= 1600; }));

  unplug_source(module);
  ASSERT_TRUE(wait_until([&] { return !recorder.errors().empty(); }));
  // The stream may not follow the source elsewhere; it fails.
  EXPECT_THAT(recorder.errors(), ::testing::ElementsAre(pa_strerror(PA_ERR_KILLED)));
  stream.reset();
  EXPECT_EQ(recorder.errors().size(), 1u);
}

}  // namespace
}  // namespace wisp
