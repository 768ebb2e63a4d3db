// The PulseAudio backend against a real server (scripts/with_pulse_server.sh): its sources,
// the default, formats, notifications and record streams on pipe sources fed in real time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pulse/def.h>
#include <pulse/error.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "audio/pulse/backend_fixture.h"

namespace wisp {
namespace {

using test::EventCounts;
using test::kTestMicrophone;
using test::pactl;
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

TEST_F(PulseBackendTest, DefaultFormatIsTheSourcesOwn) {
  struct Case {
    const char* pulse_format;
    int rate;
    int channels;
    SampleFormat format;
    const char* name;
  };
  const Case cases[] = {
      {"float32le", 48000, 2, SampleFormat::F32, "float32le"},
      {"s32le", 44100, 1, SampleFormat::I32, "s32le"},
      {"s24le", 48000, 2, SampleFormat::Other, "s24le"},
      {"u8", 8000, 1, SampleFormat::Other, "u8"},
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
    if (c.format == SampleFormat::Other) {
      Recorder recorder;
      auto stream = backend_->build_input_stream("Format Mic", *format, recorder.on_samples(),
                                                 recorder.on_error());
      EXPECT_FALSE(stream.ok());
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
