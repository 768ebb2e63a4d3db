// wisp-cli's microphone commands against a private PulseAudio server: the status, watching
// a microphone being plugged and unplugged, a recorded take, and a whole headless dictation
// answered by the loopback service.
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include "audio/pulse/pulse_test_server.h"
#include "support/loopback_service.h"
#include "support/run_cli.h"
#include "support/temp_folder.h"

namespace wisp::test {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;


// Splits on newlines with getline. A trailing newline adds no empty last element, but blank lines
// in between are kept, which is why callers skip empty lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Each test gets its own config folder and loopback service, both torn down with the fixture.
class AudioCommands : public ::testing::Test {
 protected:
  // The test fails unless pulse_dir() names a server directory; the message says to run under
  // with_pulse_server.sh.
  void SetUp() override { ASSERT_FALSE(pulse_dir().empty()) << "run under with_pulse_server.sh"; }

  // Runs wisp-cli with this test's config folder and with its API base pointed at the loopback
  // service, so stored settings and service calls stay inside the test.
  CliRun cli(const std::vector<std::string>& args, const std::string& input = {}) {
    return run_cli(args, input,
                   {{"MURMURA_CONFIG_DIR", config.path().string()},
                    {"WISP_API_BASE", service.base_url()}});
  }

  // Splices speech into the default microphone after `delay`.
  std::thread speak_after(std::chrono::milliseconds delay, const std::string& text) {
    // The samples are made before the thread starts and moved into it, so the thread owns them.
    // The caller must join the returned thread before it is destroyed.
    auto samples = speech_samples(text);
    return std::thread([delay, samples = std::move(samples)] {
      std::this_thread::sleep_for(delay);
      splice("mic", samples);
    });
  }

  TempFolder config;
  LoopbackService service;
};

// mics prints one JSON status. With no preference, the test server's default microphone is active.
// With a preference that isn't plugged in, the status reports the fallback and names both devices
// in the message.
TEST_F(AudioCommands, MicsPrintsTheStatusForThePreference) {
  const json status = json::parse(cli({"mics"}).out);
  EXPECT_EQ(status["activeName"], "Test-Microphone");
  EXPECT_EQ(status["message"], "Test-Microphone · system default");

  const json absent = json::parse(cli({"mics", "--prefer", "USB Mic"}).out);
  EXPECT_EQ(absent["preference"], "USB Mic");
  EXPECT_EQ(absent["usingFallback"], true);
  EXPECT_EQ(absent["message"], "USB Mic isn't connected. Using Test-Microphone.");
}

TEST_F(AudioCommands, MicsWatchPrintsEachChange) {
  // The watcher runs for three seconds; a USB microphone comes and goes meanwhile.
  const std::filesystem::path out = config / "watch.out";
  // The watcher runs through a shell, so timeout can end it with SIGINT after 4 seconds. Its
  // output is redirected to a file to be read once it exits.
  const std::string command = "timeout -s INT 4 env MURMURA_CONFIG_DIR=" +
                              shell_quote(config.path().string()) + " " +
                              shell_quote(WISP_CLI_PATH_FOR_TESTS) +
                              " mics --prefer 'USB Mic' --watch > " + shell_quote(out.string());
  // run_command blocks until timeout stops the watcher, so it runs on its own thread while the
  // main thread changes the devices.
  std::thread watcher([&] { run_command(command); });
  // The waits order the events: the first status comes before the plug at about 1 s, the plug is
  // reported before the unplug at about 2.2 s, and both come before the 4 s timeout.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const std::uint32_t usb = plug_source("usbmic", "USB Mic");
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  unplug_source(usb);
  watcher.join();

  std::vector<std::string> messages;
  for (const std::string& line : lines(TempFolder::read(out))) {
    // Each output line is one JSON status; only its message is compared.
    messages.push_back(json::parse(line)["message"]);
  }
  // The three messages are: the fallback at start, the preferred microphone once plugged, and the
  // fallback again after unplugging.
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "USB Mic isn't connected. Using Test-Microphone.",
                          "USB Mic",
                          "USB Mic isn't connected. Using Test-Microphone.",
                      }));
}

TEST_F(AudioCommands, RecordWritesTheWholeTakeWithItsSecondBefore) {
  // Speech starts 1.8 s into the 2.5 s take, so it falls near the end of what record holds.
  std::thread speaker = speak_after(std::chrono::milliseconds(1800), "testing one two three");
  const std::filesystem::path wav = config / "take.wav";
  const CliRun run = cli({"record", "2.5", wav.string()});
  speaker.join();
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // 16000 samples of pre-roll is one second at 16 kHz.
  EXPECT_THAT(run.out, HasSubstr("pre-roll 16000 samples"));
  EXPECT_THAT(run.out, HasSubstr("pieces 0"));

  SF_INFO info{};
  SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  std::vector<float> samples(static_cast<std::size_t>(info.frames));
  sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);
  EXPECT_EQ(info.samplerate, 16000);
  EXPECT_EQ(info.channels, 1);
  // One second of pre-roll plus the 2.5 s held, give or take the stream's buffering.
  EXPECT_NEAR(static_cast<double>(info.frames) / 16000, 3.5, 0.3);
  float peak = 0;
  // A peak above 0.1 shows the spliced words landed in the saved take rather than being cut off at
  // its end.
  for (float s : samples) peak = std::max(peak, std::abs(s));
  EXPECT_GT(peak, 0.1f) << "the spoken words are in the take";
}

TEST_F(AudioCommands, DictatePrintsTheServiceTextAndTheStatesInOrder) {
  // key set reads the test key from stdin and stores it before the dictation runs.
  ASSERT_EQ(cli({"key", "set"}, test::kTestKey).exit_code, 0);
  const json segment = {{"avg_logprob", -0.1}, {"no_speech_prob", 0.01}};
  // The default transcription reply carries one segment with low no_speech_prob and high
  // avg_logprob. The chat reply differs from the transcript, so the printed text shows the answer
  // that came back through the chat endpoint.
  service.set_default("/openai/v1/audio/transcriptions",
                      {200, json{{"text", "testing one two three"},
                                 {"language", "english"},
                                 {"segments", {segment}}}
                                .dump()});
  service.set_default(
      "/openai/v1/chat/completions",
      {200, R"({"choices":[{"message":{"content":"Testing one, two, three."}}]})"});

  // Speech begins 2.5 s into the 4 s dictation.
  std::thread speaker = speak_after(std::chrono::milliseconds(2500), "testing one two three");
  const CliRun run = cli({"dictate", "4"});
  speaker.join();
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Testing one, two, three.\n");

  std::vector<std::string> phases;
  // stderr mixes JSON state lines with other text. Lines not starting with '{' are skipped, and
  // consecutive repeats of a phase are folded, so each phase appears once in order.
  for (const std::string& line : lines(run.err)) {
    if (line.empty() || line[0] != '{') continue;
    const std::string phase = json::parse(line)["phase"];
    if (phases.empty() || phases.back() != phase) phases.push_back(phase);
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"recording", "transcribing", "done"}));
  // The whole take goes to the transcription endpoint in a single request.
  EXPECT_EQ(service.requests("/openai/v1/audio/transcriptions").size(), 1u);
}

}  // namespace
}  // namespace wisp::test
