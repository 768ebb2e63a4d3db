/*
 * Checks where service URLs come from: a default Groq base, the WISP_API_BASE override, and the
 * paths added to it. It then checks that a plain-http base not on this PC is refused by uploads,
 * chat and prewarm before any request goes out. ScopedEnv sets or clears the variable for its
 * lifetime, so each test's setting ends with the test.
 */
#include "transcribe/service_addresses.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/loopback_service.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "transcribe/chat_completion.h"
#include "transcribe/groq_service.h"

namespace wisp {
namespace {

TEST(ServiceAddresses, BuildDefaultsAndOverrides) {
  // std::nullopt clears the variable so the built-in base is used. The optional lets the test
  // change the override later with emplace, which ends the old scope first.
  std::optional<test::ScopedEnv> api(std::in_place, "WISP_API_BASE", std::nullopt);
  EXPECT_EQ(api_base(), "https://api.groq.com");
  EXPECT_EQ(transcription_endpoint(), "https://api.groq.com/openai/v1/audio/transcriptions");

  // The override's trailing slash does not produce a double slash in the endpoints below.
  api.emplace("WISP_API_BASE", "http://127.0.0.1:9/");
  EXPECT_EQ(translation_endpoint(), "http://127.0.0.1:9/openai/v1/audio/translations");
  EXPECT_EQ(chat_endpoint(), "http://127.0.0.1:9/openai/v1/chat/completions");

  // translation_endpoint_for swaps a transcriptions path for translations and leaves a
  // translations path as it is; an empty string falls back to the current base.
  EXPECT_EQ(translation_endpoint_for("http://h:1/openai/v1/audio/transcriptions"),
            "http://h:1/openai/v1/audio/translations");
  EXPECT_EQ(translation_endpoint_for("http://h:1/openai/v1/audio/translations"),
            "http://h:1/openai/v1/audio/translations");
  EXPECT_EQ(translation_endpoint_for(""), "http://127.0.0.1:9/openai/v1/audio/translations");
}

TEST(ServiceAddresses, ARefusedServiceAddressIsNeverContacted) {
  // An address that is not this PC's: had anything been sent, the failure would say
  // "couldn't reach"; the refusal comes first.
  const test::ScopedEnv base("WISP_API_BASE", "http://192.0.2.1:9");
  const std::string refusal =
      "Wisp won't send to http://192.0.2.1:9: WISP_API_BASE must be an https address (plain "
      "http only to this PC).";
  TranscriptionRequest request;
  request.audio = "fLaC";
  request.api_key = Secret("gsk_key_never_sent");
  request.endpoint = transcription_endpoint();
  request.model = "whisper-large-v3-turbo";
  std::vector<std::chrono::milliseconds> waits;
  const Result<TranscriptionResult, GroqFailure> upload =
      transcribe_audio(request, [&](std::chrono::milliseconds wait) { waits.push_back(wait); });
  ASSERT_FALSE(upload.ok());
  EXPECT_EQ(upload.error().kind, GroqFailureKind::Other);
  EXPECT_EQ(upload.error().message, refusal);
  // No recorded waits shows the refusal was not retried.
  EXPECT_TRUE(waits.empty());

  // Only the key is set, and the answer is still the refusal text, so the other unset fields do
  // not change the outcome.
  ChatRequest chat;
  chat.api_key = Secret("gsk_key_never_sent");
  const ChatOutcome answer = complete_chat(chat);
  EXPECT_EQ(answer.kind, ChatOutcome::Kind::Failed);
  EXPECT_EQ(answer.text, refusal);

  const test::TempFolder folder;
  // prewarm_service reports the same refusal as an error line in its log.
  prewarm_service(folder.path());
  EXPECT_NE(test::TempFolder::read(folder / "wisp.log").find(" error " + refusal),
            std::string::npos);
}

}  // namespace
}  // namespace wisp
