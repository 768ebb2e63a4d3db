/*
 * Drives the real wisp-cli transcribe command end to end against a loopback HTTP service. The
 * fixture stores a test key with the "key set" command, writes a settings file with on-device
 * transcription off and one dictionary word, and points the CLI at its own configuration folder
 * and at the loopback base URL through the environment. Each test writes a WAV file of speech-like
 * or silent samples, scripts the service's replies per endpoint, runs the command, and then checks
 * standard output, standard error, the exit code and the requests the service recorded. Every test
 * is skipped unless WISP_PRIVATE_SECRET_SERVICE is set.
 */
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "offline/model_file_check.h"
#include "support/loopback_service.h"
#include "support/run_cli.h"
#include "support/speech_like_audio.h"
#include "support/temp_folder.h"

namespace wisp {
namespace {

using test::chat_answer;
using test::heard;
using test::kChat;
using test::kTranscriptions;

using nlohmann::json;
using test::CliRun;
using test::LoopbackReply;
using test::RecordedRequest;
using test::run_cli;
using test::TempFolder;

// Matched as a substring of standard error by the silent-file case.
const std::string kNothingHeard =
    "Didn't catch any speech. Speak a little louder, or check the microphone in Settings.";

// Runs the real wisp-cli with a key in a private keyring, a configuration folder of its own and
// the loopback service in place of Groq.
class TranscribeCommand : public testing::Test {
 protected:
  void SetUp() override {
    // Without this variable there is no private keyring to hold the key, so the test is skipped;
    // TearDown checks the same variable, so it clears only a key that SetUp could have stored.
    if (!std::getenv("WISP_PRIVATE_SECRET_SERVICE")) {
      GTEST_SKIP() << "run under scripts/with_secret_service.sh";
    }
    // The key goes in on standard input, ending with a newline, under the same environment as
    // every later run.
    const CliRun stored = run_cli({"key", "set"}, test::kTestKey + "\n", env);
    ASSERT_EQ(stored.exit_code, 0) << stored.err;
    // The long-take test expects "Zorbix" in the prompt of every upload, so this dictionary word
    // must stay as written.
    config.write("settings.json", R"({"offlineModel": "off", "dictionary": ["Zorbix"]})");
  }
  void TearDown() override {
    if (std::getenv("WISP_PRIVATE_SECRET_SERVICE")) run_cli({"key", "clear"}, "", env);
  }

  // args is taken by value, so inserting the subcommand leaves the caller's vector unchanged;
  // standard input is empty.
  CliRun transcribe(std::vector<std::string> args) {
    args.insert(args.begin(), "transcribe");
    return run_cli(args, "", env);
  }

  // Every call writes the same take.wav at 16000 samples per second, so a later call replaces the
  // file an earlier one wrote.
  std::filesystem::path speech_file(double seconds, const std::vector<test::SpeechPause>& pauses) {
    const std::filesystem::path path = audio / "take.wav";
    test::write_wav(path, test::speech_like_samples(seconds, 16000, pauses), 16000);
    return path;
  }

  TempFolder config;
  TempFolder audio;
  test::LoopbackService service;
  // Each run_cli call receives this map; a test may add entries before running, as the download
  // test does with the model URLs.
  std::map<std::string, std::string> env{{"MURMURA_CONFIG_DIR", config.path().string()},
                                         {"WISP_API_BASE", service.base_url()}};
};

TEST_F(TranscribeCommand, LongTakeIsTranscribedPieceByPieceJoinedAndCleaned) {
  // Pauses every 5 s: the first after 20 s cuts a piece of about 20.5 s; the rest, from the
  // overlap on, is about 25 s. Each piece is answered by its length.
  const std::filesystem::path wav =
      speech_file(45.0, {{5.0, 0.5}, {10.0, 0.5}, {15.0, 0.5}, {20.2, 0.5}, {30.0, 0.5}});
  // Numbers the uploads, so each piece gets its own saved copy to measure.
  std::atomic<int> uploads{0};
  service.set_handler(kTranscriptions, [&](const RecordedRequest& request) {
    const auto file =
        audio.write("upload-" + std::to_string(++uploads) + ".flac", request.part("file")->data);
    const double seconds = test::audio_file_seconds(file);
    // With a first piece of about 20.5 s and a second of about 25 s, the first gets "we will meet
    // at the" and the second "at the station tomorrow"; the check on the chat request shows the
    // repeated "at the" appears only once after joining.
    return heard(seconds < 23.0 ? "we will meet at the" : "at the station tomorrow");
  });
  service.set_default(kChat, chat_answer("We will meet at the station tomorrow."));

  const CliRun run = transcribe({wav.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "We will meet at the station tomorrow.\n");

  const std::vector<RecordedRequest> sent = service.requests(kTranscriptions);
  // 45 s of audio cut at the pause after 20 s gives exactly two uploads.
  ASSERT_EQ(sent.size(), 2u);
  for (const RecordedRequest& request : sent) {
    EXPECT_EQ(request.header("Authorization"), "Bearer " + test::kTestKey);
    EXPECT_EQ(request.part("prompt")->data,
              "Dictation transcript. Spell these terms exactly when spoken: Zorbix.");
  }
  const std::vector<RecordedRequest> chats = service.requests(kChat);
  ASSERT_FALSE(chats.empty());
  // The second message carries the joined transcript to the cleanup pass; standard output prints
  // the chat's answer, not this text.
  EXPECT_EQ(chats[0].json["messages"][1]["content"], "we will meet at the station tomorrow");

  // Only the fixed parts of the stages line are matched, since the timings between them vary;
  // held=45000 is the 45 s take in milliseconds.
  for (const char* part :
       {" info stages held=45000 open_wait=0 stop=0 encode=", " fmt=flac groq=",
        " tries=1 cleanup=", " cleanup_why=\"", " paste=0 release=",
        " tone=plain engine=Groq keydown_overlay_ms=0 keydown_first_sample_ms=na language=en "
        "path=transcribe\n"}) {
    EXPECT_NE(run.err.find(part), std::string::npos) << part << "\n" << run.err;
  }
  // The same stages line also goes to wisp.log in the configuration folder.
  EXPECT_NE(TempFolder::read(config / "wisp.log").find(" info stages held=45000 "),
            std::string::npos);
  // The key must never appear in what the command prints.
  EXPECT_EQ(run.err.find(test::kTestKey), std::string::npos);
}

TEST_F(TranscribeCommand, FailuresEndWithTheirMessage) {
  service.set_default(kTranscriptions, heard("um"));
  const std::filesystem::path speech = speech_file(3.0, {});
  const std::filesystem::path silence = audio / "silence.wav";
  // 48000 zero samples at 16000 per second make 3 s of silence.
  test::write_wav(silence, std::vector<float>(48000, 0.0f), 16000);
  // Another settings file, without the cleanup pass: the rules alone leave nothing of "um".
  const std::filesystem::path plain =
      audio.write("plain.json", R"({"offlineModel": "off", "cleanupEnabled": false})");
  const std::filesystem::path not_audio = audio.write("notes.txt", "not audio");

  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  };
  // Silence ends with kNothingHeard, and the service is not called; with cleanup off, the rules
  // leave nothing of "um", giving "Nothing to insert."; a text file fails at reading, with its
  // path followed by the reason; wrong argument lists exit with 2 and the usage line.
  const Case cases[] = {
      {{silence.string()}, 1, kNothingHeard},
      {{"--settings", plain.string(), speech.string()}, 1, "Nothing to insert."},
      {{not_audio.string()}, 1, "couldn't read audio file " + not_audio.string() + ": "},
      {{}, 2, "usage: wisp-cli transcribe [--settings FILE] AUDIO"},
      {{"--settings"}, 2, "usage: wisp-cli transcribe [--settings FILE] AUDIO"},
      {{speech.string(), speech.string()}, 2, "usage: wisp-cli transcribe [--settings FILE] AUDIO"},
  };
  for (const Case& c : cases) {
    const CliRun run = transcribe(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // The silent file never reached the service; the speech did, once.
  EXPECT_EQ(service.requests(kTranscriptions).size(), 1u);

  // The 401 reply's own message "bad key" is not what the user sees; the command prints its own
  // sentence about the key.
  service.set_default(kTranscriptions, {401, R"({"error": {"message": "bad key"}})"});
  const CliRun rejected = transcribe({speech.string()});
  EXPECT_EQ(rejected.exit_code, 1);
  EXPECT_NE(rejected.err.find("Groq rejected the API key. Check it in Settings.\n"),
            std::string::npos)
      << rejected.err;
  // The stages line is still logged for a failed take; held=3000 is the 3 s speech file.
  EXPECT_NE(rejected.err.find(" info stages held=3000 "), std::string::npos);
}

TEST_F(TranscribeCommand, WaitsForTheOnDeviceDownloadItStarts) {
  // The service is rate limited and this PC has no model yet: the take fails saying the
  // model is being downloaded for the next take, and the command stays until it is.
  service.set_default(kTranscriptions, {429, R"({"error": {"message": "slow down"}})"});
  std::string model = "lmgg\nout from this PC\n";
  // The body is padded with zero bytes up to kMinimumModelBytes, and the file saved later must
  // equal it byte for byte.
  model.resize(kMinimumModelBytes, '\0');
  service.set_default("/models/ggml-base.en.bin", {200, model, "application/octet-stream"});
  // The archive endpoint answers 404; the test checks only that it was asked once.
  service.set_default("/release.zip", {404, "Not Found", "text/plain"});
  // Both download locations are redirected to the loopback service by adding to the fixture's
  // environment before the run.
  env["WISP_MODEL_BASE_URL"] = service.url("/models");
  env["WISP_WHISPER_ARCHIVE_URL"] = service.url("/release.zip");
  const std::filesystem::path settings =
      audio.write("device.json", R"({"offlineModel": "base.en", "cleanupEnabled": false})");

  // The settings file selects the base.en model and turns cleanup off; the 429 reply makes the
  // take fail.
  const CliRun run = transcribe({"--settings", settings.string(), speech_file(3.0, {}).string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("The whisper.cpp base.en model isn't on this PC yet. Wisp is downloading "
                         "it for the next take."),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Waiting for the on-device download to finish..."), std::string::npos);
  EXPECT_EQ(service.requests("/models/ggml-base.en.bin").size(), 1u);
  // The downloaded model lands under the configuration folder's whisper directory.
  EXPECT_TRUE(TempFolder::read(config / "whisper" / "ggml-base.en.bin") == model);
  EXPECT_EQ(service.requests("/release.zip").size(), 1u);
}

}  // namespace
}  // namespace wisp
