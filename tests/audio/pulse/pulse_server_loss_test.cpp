// The backend when the sound server dies or hangs: calls fail with an error instead of hanging,
// open streams fail once, and everything works again once a server is back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "audio/pulse/backend_fixture.h"

namespace wisp {
namespace {

using test::EventCounts;
using test::kTestMicrophone;
using test::PulseBackendTest;
using test::Recorder;
using test::wait_until;
using ::testing::Contains;
using ::testing::Optional;

TEST_F(PulseBackendTest, DeadServerFailsEveryCallAndTheBackendRecoversWithANewOne) {
  EventCounts events;
  auto subscription = backend_->subscribe(events.callback());
  ASSERT_TRUE(subscription.ok()) << subscription.error();
  Recorder recorder;
  auto stream = open_stream(kTestMicrophone, recorder);
  ASSERT_TRUE(stream);

  test::pactl("exit");
  ASSERT_TRUE(wait_until([&] { return !recorder.errors().empty(); }));
  EXPECT_EQ(recorder.errors().size(), 1u);
  EXPECT_GT(events.changed, 0);

  auto names = backend_->input_device_names();
  ASSERT_FALSE(names.ok());
  EXPECT_THAT(names.error(), ::testing::StartsWith("PulseAudio: "));
  EXPECT_EQ(backend_->default_input_name(), std::nullopt);
  EXPECT_FALSE(backend_->default_input_format(kTestMicrophone).ok());
  Recorder unused;
  EXPECT_FALSE(backend_
                   ->build_input_stream(kTestMicrophone, {16000, 1, SampleFormat::I16, "s16le"},
                                        unused.on_samples(), unused.on_error())
                   .ok());
  stream.reset();

  test::restart_server();
  EXPECT_THAT(this->names(), Contains(Optional(std::string(kTestMicrophone))));
  Recorder again;
  auto reopened = open_stream(kTestMicrophone, again);
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(wait_until([&] { return again.sample_count() >= 1600; }));
  // The subscription holds across the new connection.
  const int changes = events.changed;
  test::unplug_source(test::plug_source("usbmic", "USB Mic"));
  EXPECT_TRUE(wait_until([&] { return events.changed > changes; }));
}

TEST_F(PulseBackendTest, HungServerFailsCallsInsteadOfHanging) {
  ASSERT_THAT(backend_->default_input_name(), Optional(std::string(kTestMicrophone)));
  const int pid = test::server_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  auto names = backend_->input_device_names();
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  ASSERT_FALSE(names.ok());
  EXPECT_EQ(names.error(), "PulseAudio did not answer within 2 s");
  // The late answer to the abandoned request does not confuse the next one.
  EXPECT_THAT(this->names(), Contains(Optional(std::string(kTestMicrophone))));
}

}  // namespace
}  // namespace wisp
