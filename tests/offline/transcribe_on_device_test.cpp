#include "offline/transcribe_on_device.h"

#include <unistd.h>

#include <future>
#include <regex>
#include <stop_token>

#include <gtest/gtest.h>

#include "offline_test_support.h"

namespace wisp {
namespace {

using test::OfflineTest;
using test::ScopedEnv;
using test::TempFolder;

using namespace std::string_literals;

const EncodedAudio kWavAudio{"fLaC\0\x01\x02 piece"s, AudioFormat::Flac};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

class TranscribeOnDevice : public OfflineTest {
 protected:
  Result<std::string> transcribe(std::string_view setting = "base.en",
                                 const EncodedAudio* audio = &kWavAudio) {
    return transcribe_on_device(config_.path(), setting, audio);
  }
};

TEST_F(TranscribeOnDevice, TurnedOffOrWithoutAudioFailsBeforeTouchingTheFolder) {
  for (const char* setting : {"off", "none", " Groq "}) {
    const Result<std::string> result = transcribe(setting);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "On-device transcription is turned off in Settings.");
  }
  const EncodedAudio empty{"", AudioFormat::Flac};
  for (const EncodedAudio* audio : {static_cast<const EncodedAudio*>(nullptr), &empty}) {
    const Result<std::string> result = transcribe("base.en", audio);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "There was no audio for the on-device model.");
  }
  EXPECT_FALSE(std::filesystem::exists(whisper()));
}

TEST_F(TranscribeOnDevice, AFolderThatCannotBeCreatedGivesTheSystemsDescription) {
  const TempFolder other;
  const auto file = other.write("not-a-folder", "");
  const Result<std::string> result = transcribe_on_device(file, "base.en", &kWavAudio);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Not a directory");
}

TEST_F(TranscribeOnDevice, MissingPartsAreReportedWithTheModelsLabel) {
  Result<std::string> result = transcribe("SMALL");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(),
            "The whisper.cpp small.en model isn't on this PC yet. Wisp is downloading it for the "
            "next take.");
  result = transcribe("tiny.en");
  EXPECT_EQ(result.error(),
            "The whisper.cpp base.en model isn't on this PC yet. Wisp is downloading it for the "
            "next take.");

  write_model({"out never run"});
  result = transcribe("base.en");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(),
            "whisper.cpp isn't on this PC yet. Wisp is downloading it for the next take.");
  EXPECT_TRUE(chunk_files().empty());
}

TEST_F(TranscribeOnDevice, RunsTheProgramWithTheExactCommandLineAndRemovesTheAudio) {
  const auto program = install_program("Release/WHISPER-CLI.EXE");
  const auto model = write_model({
      "record-args " + (config_ / "args.txt").string(),
      "copy-audio " + (config_ / "audio-copy").string(),
      "stdin " + (config_ / "stdin.txt").string(),
      "err whisper_init_from_file_with_params_no_state: loading model",
      "out [00:00:00.000 --> 00:00:02.000]   Hello there.",
      "out  World",
  });
  const Result<std::string> result = transcribe();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, "Hello there. World");

  const std::vector<std::string> args = lines_of(TempFolder::read(config_ / "args.txt"));
  ASSERT_EQ(args.size(), 8u);
  EXPECT_EQ(args[0], program.string());
  EXPECT_EQ(args[1], "-m");
  EXPECT_EQ(args[2], model.string());
  EXPECT_EQ(args[3], "-f");
  const std::regex audio_name(
      std::regex_replace(whisper().string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
      "/chunk-" + std::to_string(::getpid()) + R"(-\d{19}\.audio)");
  EXPECT_TRUE(std::regex_match(args[4], audio_name)) << args[4];
  EXPECT_EQ(args[5], "-nt");
  EXPECT_EQ(args[6], "--no-prints");
  EXPECT_EQ(args[7], "-np");

  EXPECT_EQ(TempFolder::read(config_ / "audio-copy"), kWavAudio.bytes);
  EXPECT_EQ(TempFolder::read(config_ / "stdin.txt"), "");
  EXPECT_TRUE(chunk_files().empty());
}

TEST_F(TranscribeOnDevice, TurnsEachWayOfEndingIntoTextOrOneMessage) {
  install_program("whisper-cli");
  struct Case {
    std::vector<std::string> script;
    bool ok;
    std::string expected;
  };
  const std::string long_line = "ggml_" + std::string(200, 'x');
  const Case cases[] = {
      {{"err whisper_init_from_file: loading", "err system_info: n_threads = 4",
        "err main: processing"},
       false,
       "whisper.cpp returned no words."},
      {{"out system_info: AVX = 1", "err [00:00:00.000 --> 00:00:01.000]  From standard error."},
       true,
       "From standard error."},
      {{"out Both streams", "err Standard error is not used"}, true, "Both streams"},
      {{"signal 9"}, false, "whisper.cpp failed (-9). "},
      {{"err whisper_model_load: bad\t  magic", "err ", "err main: failed", "exit 3"},
       false,
       "whisper.cpp failed (3). whisper_model_load: bad magic main: failed"},
      {{"err " + long_line, "exit 1"},
       false,
       "whisper.cpp failed (1). " + long_line.substr(0, 180) + "…"},
      // Far more than a pipe holds, on both streams: neither may stall the other.
      {{"flood 1000000", "out [00:00:00.000 --> 00:00:01.000] Done."}, true, "Done."},
      {{"out A [ bracket with no close"}, true, "A [ bracket with no close"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(whisper() / "ggml-base.en.bin");
    write_model(c.script);
    const Result<std::string> result = transcribe();
    ASSERT_EQ(result.ok(), c.ok) << c.script.front();
    EXPECT_EQ(result.ok() ? *result : result.error(), c.expected) << c.script.front();
    EXPECT_TRUE(chunk_files().empty()) << c.script.front();
  }
}

TEST_F(TranscribeOnDevice, WhisperBinNamingAFileIsUsedAndAFolderIsIgnored) {
  write_model({"record-args " + (config_ / "args.txt").string(), "out ok"});
  const auto in_tree = install_program("bin/main.exe");
  const TempFolder elsewhere;
  const auto own = elsewhere / "my-whisper";
  std::filesystem::copy_file(test::kFakeWhisper, own);

  bin_.set(own.string());
  ASSERT_TRUE(transcribe().ok());
  EXPECT_EQ(lines_of(TempFolder::read(config_ / "args.txt")).front(), own.string());

  bin_.set(elsewhere.path().string());
  ASSERT_TRUE(transcribe().ok());
  EXPECT_EQ(lines_of(TempFolder::read(config_ / "args.txt")).front(), in_tree.string());
}

TEST_F(TranscribeOnDevice, AProgramThatCannotStartIsReportedAndTheAudioRemoved) {
  const auto model = write_model({"out never"});
  // The model file is a regular file without execute permission.
  bin_.set(model.string());
  const Result<std::string> result = transcribe();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "couldn't start whisper.cpp (Permission denied)");
  EXPECT_TRUE(chunk_files().empty());
}

TEST_F(TranscribeOnDevice, AStopEndsTheRunAndRemovesTheAudio) {
  install_program("whisper-cli");
  write_model({"pid " + (config_ / "program.pid").string(), "sleep 3600"});
  std::stop_source stop;
  auto run = std::async(std::launch::async, [&] {
    return transcribe_on_device(config_.path(), "base.en", &kWavAudio, stop.get_token());
  });
  const pid_t program = test::wait_for_pid(config_ / "program.pid");
  stop.request_stop();

  const Result<std::string> result = run.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kOnDeviceStopped);
  EXPECT_TRUE(test::process_ended(program));
  EXPECT_TRUE(chunk_files().empty());
}

TEST_F(TranscribeOnDevice, OnceStoppedNeitherARunNorADownloadStarts) {
  std::stop_source stop;
  stop.request_stop();
  // Nothing present: a download would start without the stop.
  Result<std::string> result =
      transcribe_on_device(config_.path(), "base.en", &kWavAudio, stop.get_token());
  EXPECT_EQ(result.error(), kOnDeviceStopped);
  EXPECT_FALSE(provisioning_active());
  EXPECT_FALSE(std::filesystem::exists(whisper()));

  install_program("whisper-cli");
  write_model({"record-args " + (config_ / "args.txt").string(), "out hi"});
  result = transcribe_on_device(config_.path(), "base.en", &kWavAudio, stop.get_token());
  EXPECT_EQ(result.error(), kOnDeviceStopped);
  EXPECT_FALSE(std::filesystem::exists(config_ / "args.txt"));
  EXPECT_TRUE(chunk_files().empty());
}

}  // namespace
}  // namespace wisp
