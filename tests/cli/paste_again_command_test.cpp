// wisp-cli paste-again: the take left in the spool, as text or as audio to transcribe first.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/loopback_service.h"
#include "support/run_cli.h"
#include "support/speech_like_audio.h"
#include "support/temp_folder.h"

namespace wisp {
namespace {

using test::kTranscriptions;

using nlohmann::json;
using test::CliRun;
using test::run_cli;
using test::TempFolder;


class PasteAgainCommand : public testing::Test {
 protected:
  // Each test starts with offlineModel off and cleanup disabled, so the audio case expects exactly
  // one service call, the transcription.
  void SetUp() override {
    config.write("settings.json", R"({"offlineModel": "off", "cleanupEnabled": false})");
  }

  TempFolder config;
  test::LoopbackService service;
  // Declared after config and service, so both exist when their path and URL are read.
  std::map<std::string, std::string> env{{"MURMURA_CONFIG_DIR", config.path().string()},
                                         {"WISP_API_BASE", service.base_url()}};
};

TEST_F(PasteAgainCommand, PrintsTheSpooledTextOrSaysThereIsNone) {
  const CliRun none = run_cli({"paste-again"}, "", env);
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_NE(none.err.find("There's no take to paste again yet."), std::string::npos) << none.err;

  // A take left as text.txt in a spool folder is printed with a newline appended.
  config.write("spool/1700000000000-1/text.txt", "the text that didn't get pasted");
  const CliRun pasted = run_cli({"paste-again"}, "", env);
  EXPECT_EQ(pasted.exit_code, 0) << pasted.err;
  EXPECT_EQ(pasted.out, "the text that didn't get pasted\n");
  // Printing counts as a verified delivery: the spool is done with the take.
  EXPECT_FALSE(std::filesystem::exists(config / "spool/1700000000000-1"));
}

TEST_F(PasteAgainCommand, TranscribesATakeLeftAsAudio) {
  // key set writes to the keyring, so this test runs only under a private secret service.
  if (!std::getenv("WISP_PRIVATE_SECRET_SERVICE")) {
    GTEST_SKIP() << "run under scripts/with_secret_service.sh";
  }
  ASSERT_EQ(run_cli({"key", "set"}, test::kTestKey + "\n", env).exit_code, 0);
  const json segment = {{"avg_logprob", -0.1}, {"no_speech_prob", 0.01}};
  // Queues one transcription reply for the single request the take should cause.
  service.enqueue(
      kTranscriptions,
      {200, json{{"text", "words from the spool"}, {"language", "english"}, {"segments", {segment}}}
                .dump()});
  // The take is left as a 2 s speech-like WAV at 16 kHz, stored as an audio piece in its own spool
  // folder.
  const std::filesystem::path piece = config / "spool/1700000000000-2/0000.audio";
  std::filesystem::create_directories(piece.parent_path());
  test::write_wav(piece, test::speech_like_samples(2.0, 16000, {}), 16000);

  const CliRun pasted = run_cli({"paste-again"}, "", env);
  // The key is cleared before the checks, so a failing expectation can't leave it in the keyring.
  run_cli({"key", "clear"}, "", env);
  EXPECT_EQ(pasted.exit_code, 0) << pasted.err;
  EXPECT_NE(pasted.out.find("words from the spool"), std::string::npos) << pasted.out;
  // A transcribing phase line on stderr shows the audio went through transcription before being
  // printed.
  EXPECT_NE(pasted.err.find(R"("phase":"transcribing")"), std::string::npos) << pasted.err;
  EXPECT_EQ(service.requests(kTranscriptions).size(), 1u);
  // The text transcribed from the spool is also recorded in history.json.
  const std::string history = TempFolder::read(config / "history.json");
  EXPECT_NE(history.find("words from the spool"), std::string::npos);
}

}  // namespace
}  // namespace wisp
