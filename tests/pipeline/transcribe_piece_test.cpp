/*
 * Exercises transcribe_piece and run_piece against a LoopbackService whose address reaches the
 * code through WISP_API_BASE, with the key held in a MemoryCredentialStore and on-device runs done
 * by the kFakeWhisper binary. Replies are queued per endpoint with enqueue or fixed with
 * set_default, and every request is recorded so tests can check its headers and multipart parts.
 * Results are checked for text, engine, language, path and tries, and the speech line each piece
 * writes to wisp.log is read back.
 */
#include "pipeline/transcribe_piece.h"

#include <cmath>
#include <future>
#include <numbers>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "offline/offline_test_support.h"
#include "pipeline/run_piece.h"
#include "pipeline/transcription_prompt.h"
#include "support/loopback_service.h"
#include "support/memory_credential_store.h"
#include "transcribe/service_addresses.h"

namespace wisp {
namespace {

using test::chat_answer;
using test::heard;
using test::kChat;
using test::kTranscriptions;
using test::kTranslations;

using nlohmann::json;
using test::LoopbackReply;
using test::LoopbackService;
using test::MemoryCredentialStore;
using test::ScopedEnv;


// The "busy" message reappears inside the user-facing error text, as the rate-limit case shows.
LoopbackReply status(int code) { return {code, json{{"error", {{"message", "busy"}}}}.dump()}; }

class TranscribePiece : public test::OfflineTest {
 protected:
  // Every test starts with a stored key; tests that need none clear the store.
  void SetUp() override { store.items[std::string(kKeyTarget)] = test::kTestKey; }

  // Passes the fixture's state straight through, so each test shapes the call by editing settings,
  // the store or the service replies beforehand.
  ChunkResult transcribe(const std::optional<std::string>& prompt = std::nullopt) {
    return transcribe_piece(audio, settings, keys, prompt, config_.path(), services);
  }

  // The stand-in whisper.cpp, answering every piece with `text`.
  void install_device(const std::string& text) {
    bin_.set(test::kFakeWhisper.string());
    write_model({"out " + text});
  }

  std::string log() const { return test::TempFolder::read(config_ / "wisp.log"); }

  LoopbackService service;
  // Declared after service because members initialise in declaration order, so base_url is ready
  // when the variable is set.
  ScopedEnv api_base{"WISP_API_BASE", service.base_url()};
  MemoryCredentialStore store;
  // Declared after store, which it is built from.
  ApiKeyStore keys{store, config_.path()};
  Settings settings;
  // The callback ignores its duration, so the piece code never pauses where it calls it.
  PieceServices services{[](std::chrono::milliseconds) {}};
  // Sixty bytes behind a fLaC tag; uploads are compared with these bytes exactly.
  EncodedAudio audio{"fLaC" + std::string(60, '\x01'), AudioFormat::Flac};
};

TEST_F(TranscribePiece, ServiceTranscriptWithItsLanguage) {
  service.enqueue(kTranscriptions, heard("we will meet at the station"));
  const ChunkResult result = transcribe("Recent dictation: hi.");

  EXPECT_FALSE(result.error);
  EXPECT_EQ(result.text, "we will meet at the station");
  EXPECT_EQ(result.engine, PieceEngine::Service);
  EXPECT_EQ(result.language, "en");
  EXPECT_EQ(result.path, "transcribe");
  EXPECT_EQ(result.tries, 1);

  const auto uploads = service.requests(kTranscriptions);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].header("Authorization"), "Bearer " + test::kTestKey);
  EXPECT_EQ(uploads[0].part("file")->data, audio.bytes);
  // Transcription uses the turbo model, unlike the translation request below.
  EXPECT_EQ(uploads[0].part("model")->data, "whisper-large-v3-turbo");
  EXPECT_EQ(uploads[0].part("prompt")->data, "Recent dictation: hi.");
  EXPECT_NE(log().find("speech language=en path=transcribe"), std::string::npos);
}

TEST_F(TranscribePiece, RateLimitOrOutageFallsBackToTheDevice) {
  const std::string limited =
      "Groq is rate limiting requests right now (busy). Wisp will use the "
      "on-device model for this take if it's ready, then try Groq again "
      "next time.";
  struct Case {
    int status;
    int uploads;  // with the service's own retries
    bool device_ready;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {429, 2, true, std::nullopt},
      {503, 3, true, std::nullopt},
      {429, 2, false,
       limited + " The whisper.cpp base.en model isn't on this PC yet. Wisp is downloading it "
                 "for the next take."},
  };
  // Clearing the model folder first means device_ready alone decides whether a model exists in
  // each case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    std::filesystem::remove_all(whisper());
    if (c.device_ready) install_device("hello from the pc");
    service.set_default(kTranscriptions, status(c.status));
    const std::size_t before = service.requests(kTranscriptions).size();

    const ChunkResult result = transcribe();
    // Waits for the provisioning the call may start, which the error text reports as a download,
    // before the next case.
    wait_for_provisioning();
    // A 429 gives two uploads and a 503 three before the device takes over.
    EXPECT_EQ(service.requests(kTranscriptions).size() - before,
              static_cast<std::size_t>(c.uploads));
    EXPECT_EQ(result.error, c.error);
    // When the device cannot take over, the piece has no engine and zero tries.
    if (c.error) {
      EXPECT_EQ(result.engine, std::nullopt);
      EXPECT_EQ(result.tries, 0);
      continue;
    }
    EXPECT_EQ(result.text, "hello from the pc");
    EXPECT_EQ(result.engine, PieceEngine::OnDevice);
    EXPECT_EQ(result.language, "offline");
    EXPECT_EQ(result.path, "transcribe");
    // tries counts the single device run, not the failed uploads.
    EXPECT_EQ(result.tries, 1);
  }
  EXPECT_NE(log().find("speech language=offline path=transcribe"), std::string::npos);
}

TEST_F(TranscribePiece, ShutdownEndsTheDeviceRunItFellBackTo) {
  bin_.set(test::kFakeWhisper.string());
  // The model lines make the device run write its pid and then sleep for an hour, so only the stop
  // token can end it.
  write_model({"pid " + (config_ / "device.pid").string(), "sleep 3600"});
  service.set_default(kTranscriptions, status(503));
  std::stop_source shutdown;
  services.stop = shutdown.get_token();
  // Runs on another thread because the call blocks in the device run until stop is requested.
  auto piece = std::async(std::launch::async, [&] { return transcribe(); });
  // Requesting stop only after the pid appears ensures the fallback run has started.
  const pid_t device = test::wait_for_pid(config_ / "device.pid");
  shutdown.request_stop();

  const ChunkResult result = piece.get();
  ASSERT_TRUE(result.error);
  EXPECT_TRUE(result.error->ends_with(" whisper.cpp was stopped.")) << *result.error;
  EXPECT_EQ(result.engine, std::nullopt);
  // The device process must have ended, not merely been left running.
  EXPECT_TRUE(test::process_ended(device));
}

TEST_F(TranscribePiece, WithoutAUsableKeyTheServiceIsNeverCalled) {
  store.items.clear();
  // With the device model off, the missing key alone decides the error.
  settings.offline_model = "off";
  EXPECT_EQ(transcribe().error, "Add a Groq API key in Wisp settings.");

  store.read_error = "The keyring is locked.";
  const Result<std::optional<Secret>> unreadable = keys.read_api_key();
  ASSERT_FALSE(unreadable);
  // A store read error becomes the piece's error unchanged.
  EXPECT_EQ(transcribe().error, unreadable.error());

  store.read_error.reset();
  // With a device model ready and still no key, the piece goes to the device and no request of any
  // kind reaches the service.
  settings.offline_model = "base.en";
  install_device("typed without a key");
  const ChunkResult device = transcribe();
  EXPECT_EQ(device.text, "typed without a key");
  EXPECT_EQ(device.engine, PieceEngine::OnDevice);
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(TranscribePiece, RejectedKeyIsNotSentToTheDevice) {
  install_device("should not be used");
  // Unlike 429 and 503, a 401 gives one upload and no fallback, although a device model is
  // installed.
  service.set_default(kTranscriptions, status(401));
  const ChunkResult result = transcribe();
  EXPECT_EQ(result.error, "Groq rejected the API key. Check it in Settings.");
  EXPECT_EQ(result.text, "");
  EXPECT_EQ(result.engine, std::nullopt);
  EXPECT_EQ(result.tries, 0);
  EXPECT_EQ(service.requests(kTranscriptions).size(), 1u);
}

// A Spanish transcript triggers a second upload of the same audio to the translation endpoint with
// whisper-large-v3, the same prompt and no language part; tries counts both requests and the chat
// endpoint is never called.
TEST_F(TranscribePiece, SpanishIsTranslatedFromTheSameAudio) {
  service.enqueue(kTranscriptions, heard("hola amigos", "spanish"));
  service.enqueue(kTranslations, heard("hello friends"));
  const ChunkResult result = transcribe("Recent dictation: hi.");

  EXPECT_FALSE(result.error);
  EXPECT_EQ(result.text, "hello friends");
  EXPECT_EQ(result.engine, PieceEngine::Service);
  EXPECT_EQ(result.language, "es");
  EXPECT_EQ(result.path, "translate");
  EXPECT_EQ(result.tries, 2);
  const auto translations = service.requests(kTranslations);
  ASSERT_EQ(translations.size(), 1u);
  EXPECT_EQ(translations[0].part("file")->data, audio.bytes);
  EXPECT_EQ(translations[0].part("model")->data, "whisper-large-v3");
  EXPECT_EQ(translations[0].part("prompt")->data, "Recent dictation: hi.");
  EXPECT_EQ(translations[0].part("language"), nullptr);
  EXPECT_TRUE(service.requests(kChat).empty());
}

// Urdu goes to the chat model instead, with the transcript as the second message's content; the
// path becomes mixed-llama while tries stays 1.
TEST_F(TranscribePiece, MixedUrduIsTranslatedByTheChatModel) {
  service.enqueue(kTranscriptions, heard("main theek hoon, thank you", "urdu"));
  service.enqueue(kChat, chat_answer("I am fine, thank you"));
  const ChunkResult result = transcribe();

  EXPECT_EQ(result.text, "I am fine, thank you");
  EXPECT_EQ(result.language, "ur");
  EXPECT_EQ(result.path, "mixed-llama");
  EXPECT_EQ(result.tries, 1);
  const auto chats = service.requests(kChat);
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(chats[0].json["messages"][1]["content"], "main theek hoon, thank you");
  EXPECT_TRUE(service.requests(kTranslations).empty());
}

// With chat and translation both answering 500, the transcript is kept with path transcribe; the
// translation endpoint sees three requests yet tries is 2.
TEST_F(TranscribePiece, MixedTranscriptStaysWhenBothTranslationsFail) {
  service.enqueue(kTranscriptions, heard("main theek hoon", "urdu"));
  service.set_default(kChat, status(500));
  service.set_default(kTranslations, status(500));
  const ChunkResult result = transcribe();

  EXPECT_FALSE(result.error);
  EXPECT_EQ(result.text, "main theek hoon");
  EXPECT_EQ(result.engine, PieceEngine::Service);
  EXPECT_EQ(result.path, "transcribe");
  EXPECT_EQ(result.tries, 2);  // the transcription and the failed translation
  EXPECT_EQ(service.requests(kTranslations).size(), 3u);
}

// Half a second of a 220 Hz tone after a moment of silence: speech to the encoder.
CapturedAudio spoken_piece() {
  // 3200 zero samples are 0.2 s at 16 kHz, then 8000 samples are 0.5 s of a sine at amplitude 0.5.
  CapturedAudio piece;
  piece.sample_rate = 16000;
  piece.channels = 1;
  piece.samples.assign(3200, 0.0f);
  for (int k = 0; k < 8000; ++k) {
    piece.samples.push_back(
        static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 220 * k / 16000.0)));
  }
  return piece;
}

TEST_F(TranscribePiece, RunPieceEncodesSpoolsAndTranscribes) {
  service.enqueue(kTranscriptions, heard("spoken words"));
  settings.dictionary = {"Zorbix"};
  // Piece index 3, recent text "the take before" and take id "take-1" feed the prompt and the
  // spool path checked below.
  const PieceJob job{3, spoken_piece(), settings, {"the take before"}, config_.path(), "take-1"};
  const ChunkResult result = run_piece(job, keys, services);

  EXPECT_FALSE(result.error);
  EXPECT_FALSE(result.silent);
  EXPECT_EQ(result.text, "spoken words");
  EXPECT_EQ(result.format, AudioFormat::Flac);
  EXPECT_TRUE(result.key_found);
  const auto uploads = service.requests(kTranscriptions);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(result.bytes, uploads[0].part("file")->data.size());
  // The prompt is built from the settings dictionary and the job's recent texts.
  EXPECT_EQ(uploads[0].part("prompt")->data,
            build_transcription_prompt({"Zorbix"}, {"the take before"}));
  // Index 3 gives the spool file 0003.audio, holding exactly the uploaded bytes.
  EXPECT_EQ(test::TempFolder::read(config_ / "spool" / "take-1" / "0003.audio"),
            uploads[0].part("file")->data);
}

TEST_F(TranscribePiece, SilentOrEmptyPiecesGoNowhere) {
  CapturedAudio silence;
  silence.sample_rate = 16000;
  silence.channels = 1;
  silence.samples.assign(16000, 0.0f);
  // Both full silence and an empty capture come back silent, with no format, no tries and no key
  // read, so nothing is uploaded or spooled.
  for (const CapturedAudio& audio : {silence, CapturedAudio{}}) {
    const ChunkResult result =
        run_piece({0, audio, settings, {}, config_.path(), "take-2"}, keys, services);
    EXPECT_TRUE(result.silent);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.format, std::nullopt);
    EXPECT_EQ(result.tries, 0);
    EXPECT_FALSE(result.key_found);
  }
  EXPECT_TRUE(service.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(config_ / "spool"));
  // Nor is the key read for them: a slow key store never holds up a take without speech.
  EXPECT_EQ(store.reads, 0);
}

TEST_F(TranscribePiece, PieceWithoutATakeIdIsNotSpooled) {
  service.enqueue(kTranscriptions, heard("spoken words"));
  const ChunkResult result =
      run_piece({0, spoken_piece(), settings, {}, config_.path(), ""}, keys, services);
  EXPECT_EQ(result.text, "spoken words");
  EXPECT_FALSE(std::filesystem::exists(config_ / "spool"));
}

}  // namespace
}  // namespace wisp
