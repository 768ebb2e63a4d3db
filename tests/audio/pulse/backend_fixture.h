// A fresh system audio backend per test, against the private server, with the helpers the
// pulse tests share.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/pulse/pulse_test_server.h"
#include "audio/pulse/recorder.h"
#include "audio/system_audio_backend.h"

namespace wisp::test {

inline constexpr const char* kTestMicrophone = "Test-Microphone";

class PulseBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(test::pulse_dir().empty())
        << "these tests need the private server: run them under scripts/with_pulse_server.sh";
    backend_ = make_system_audio_backend();
  }
  // A test that stopped the server leaves it running again for the next.
  void TearDown() override {
    backend_.reset();
    if (!test::pulse_dir().empty() && !server_answers()) restart_server();
  }

  std::vector<std::optional<std::string>> names() {
    auto names = backend_->input_device_names();
    EXPECT_TRUE(names.ok()) << names.error();
    return names.ok() ? *names : std::vector<std::optional<std::string>>{};
  }

  // A started stream in the device's own format, feeding `recorder`.
  std::unique_ptr<AudioStream> open_stream(const std::string& device, Recorder& recorder) {
    auto format = backend_->default_input_format(device);
    EXPECT_TRUE(format.ok()) << format.error();
    if (!format.ok()) return nullptr;
    auto stream =
        backend_->build_input_stream(device, *format, recorder.on_samples(), recorder.on_error());
    EXPECT_TRUE(stream.ok()) << stream.error();
    if (!stream.ok()) return nullptr;
    const Status started = (*stream)->start();
    EXPECT_TRUE(started.ok()) << started.error();
    return std::move(*stream);
  }

  std::unique_ptr<AudioBackend> backend_;
};

struct EventCounts {
  std::atomic<int> changed{0};
  std::atomic<int> default_changed{0};

  DeviceEventCallback callback() {
    return [this](DeviceEvent event) {
      (event == DeviceEvent::Changed ? changed : default_changed)++;
    };
  }
};

}  // namespace wisp::test
