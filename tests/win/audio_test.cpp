// Capture endpoints and WASAPI capture against Wine's audio, which the runner routes through
// its ALSA driver to a private PulseAudio server whose microphone plays what the test writes
// (scripts/with_pulse_server.sh), or leaves without any device.
// Wine notifies only default-device changes and never reports a lost device: arrivals,
// removals and a stream's loss only Windows shows.
#include <windows.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "audio/system_audio_backend.h"
#include "win_test_support.h"

namespace wisp {
namespace {

using namespace std::chrono_literals;

TEST(NoMicrophone, NothingIsListedAndNothingIsTheDefault) {
  const std::unique_ptr<AudioBackend> backend = make_system_audio_backend();
  const Result<std::vector<std::optional<std::string>>> names = backend->input_device_names();
  ASSERT_TRUE(names.ok()) << names.error();
  EXPECT_TRUE(names->empty());
  EXPECT_EQ(backend->default_input_name(), std::nullopt);
  EXPECT_FALSE(backend->default_input_format("Test-Microphone").ok());
  // Notifications can be subscribed to all the same, for the device that comes later.
  EXPECT_TRUE(backend->subscribe([](DeviceEvent) {}).ok());
}

// Samples as floats in [-1, 1], whatever the stream's format.
float sample_at(const void* data, std::size_t index, SampleFormat format) {
  switch (format) {
    case SampleFormat::F32:
      return static_cast<const float*>(data)[index];
    case SampleFormat::F64:
      return static_cast<float>(static_cast<const double*>(data)[index]);
    case SampleFormat::I16:
      return static_cast<const std::int16_t*>(data)[index] / 32768.0f;
    case SampleFormat::I32:
      return static_cast<float>(static_cast<const std::int32_t*>(data)[index] / 2147483648.0);
    case SampleFormat::U16:
      return (static_cast<const std::uint16_t*>(data)[index] - 32768) / 32768.0f;
    case SampleFormat::Other:
      break;
  }
  return 0;
}

// The microphone's next sound: raw s16le 16 kHz mono, handed to the feeder of the private
// PulseAudio server.
void play(const std::vector<std::int16_t>& samples) {
  const std::optional<std::wstring> unix_folder = test::environment(L"WISP_TEST_PULSE_DIR");
  ASSERT_TRUE(unix_folder) << "run under scripts/run_wine_tests.sh";
  std::wstring folder = L"Z:" + *unix_folder + L"/mic.play";
  for (wchar_t& c : folder) c = c == L'/' ? L'\\' : c;
  const std::filesystem::path temporary = std::filesystem::path(folder) / L"tone.part";
  test::write_file(temporary, std::string_view(reinterpret_cast<const char*>(samples.data()),
                                               samples.size() * sizeof(std::int16_t)));
  std::filesystem::rename(temporary, std::filesystem::path(folder) / L"tone.raw");
}

TEST(FedMicrophone, TheMicrophoneIsListedAsTheDefaultAndItsSamplesArriveAtItsRateAndLevel) {
  const std::unique_ptr<AudioBackend> backend = make_system_audio_backend();
  const Result<std::vector<std::optional<std::string>>> names = backend->input_device_names();
  ASSERT_TRUE(names.ok()) << names.error();
  ASSERT_EQ(names->size(), 1u);
  ASSERT_TRUE(names->front().has_value());
  const std::string name = *names->front();
  EXPECT_EQ(backend->default_input_name(), name);

  const Result<InputFormat> format = backend->default_input_format(name);
  ASSERT_TRUE(format.ok()) << format.error();
  ASSERT_GT(format->sample_rate, 0u);
  ASSERT_GT(format->channels, 0u);
  ASSERT_NE(format->format, SampleFormat::Other) << format->format_name;

  std::mutex mutex;
  std::size_t frames = 0;
  float loudest = 0;
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::size_t>> counts;
  std::string stream_error;
  Result<std::unique_ptr<AudioStream>> stream = backend->build_input_stream(
      name, *format,
      [&](const void* data, std::size_t samples) {
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < samples; ++i) {
          loudest = std::max(loudest, std::abs(sample_at(data, i, format->format)));
        }
        frames += samples / format->channels;
        counts.emplace_back(std::chrono::steady_clock::now(), frames);
      },
      [&](const std::string& error) {
        std::lock_guard lock(mutex);
        stream_error = error;
      });
  ASSERT_TRUE(stream.ok()) << stream.error();
  ASSERT_TRUE((*stream)->start().ok());

  // Two seconds of a 440 Hz tone at half of full scale.
  std::vector<std::int16_t> tone(32000);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<std::int16_t>(
        16384 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 16000));
  }
  play(tone);
  EXPECT_TRUE(test::eventually([&] {
    std::lock_guard lock(mutex);
    return loudest > 0.4f;
  }));
  // Three seconds of arrivals after the first (Wine's ALSA driver hands over about a second
  // recorded before the start at once, so the rate is taken from what comes after it).
  std::this_thread::sleep_for(3s);
  std::lock_guard lock(mutex);
  EXPECT_EQ(stream_error, "");
  EXPECT_LT(loudest, 0.6f);
  ASSERT_GE(counts.size(), 2u);
  const auto start = std::find_if(counts.begin(), counts.end(), [&](const auto& count) {
    return count.first >= counts.front().first + 1500ms;
  });
  ASSERT_NE(start, counts.end());
  const double seconds = std::chrono::duration<double>(counts.back().first - start->first).count();
  const double rate = static_cast<double>(counts.back().second - start->second) / seconds;
  // Generous: the loaded machine delays deliveries, but a wrong rate is off by far more.
  EXPECT_GT(rate, format->sample_rate * 0.75) << format->sample_rate;
  EXPECT_LT(rate, format->sample_rate * 1.25) << format->sample_rate;
}

}  // namespace
}  // namespace wisp
