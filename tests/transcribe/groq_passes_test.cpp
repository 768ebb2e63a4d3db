#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/loopback_service.h"
#include "transcribe/groq_service.h"
#include "transcribe/service_addresses.h"
#include "transcribe/transcription_passes.h"

namespace wisp {
namespace {

using test::LoopbackReply;
using test::LoopbackService;

TranscriptionResult result(std::string text, std::optional<float> avg = std::nullopt,
                           std::optional<float> no_speech = std::nullopt,
                           std::optional<std::string> language = std::nullopt) {
  return TranscriptionResult{std::move(text), std::move(language), avg, no_speech};
}

TEST(TranscriptionPasses, Unreliable) {
  const struct {
    TranscriptionResult result;
    bool unreliable;
  } cases[] = {
      {result(""), true},
      {result("hello"), false},
      {result("hello", -1.0f), false},
      {result("hello", -1.01f), true},
      {result("um", std::nullopt, 0.8f), true},
      {result("one two three", std::nullopt, 0.9f), false},
      {result("one\u3000two", std::nullopt, 0.71f), true},
      {result("um", std::nullopt, 0.7f), false},
      // A probability that cannot be judged cannot vouch for the text.
      {result("hello", std::numeric_limits<float>::quiet_NaN()), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_unreliable(c.result), c.unreliable) << c.result.text;
  }
}

TEST(TranscriptionPasses, ChoosesTheBetterPass) {
  const struct {
    const char* what;
    TranscriptionResult first;
    TranscriptionResult second;
    const char* winner;
  } cases[] = {
      {"empty first loses", result(""), result("b"), "b"},
      {"empty second loses", result("a", -3.0f), result(""), "a"},
      {"reliable beats longer unreliable", result("a much longer text", -2.0f), result("short"),
       "short"},
      {"reliable first beats unreliable second", result("ok"), result("longer but bad", -2.0f),
       "ok"},
      {"both unreliable: longer", result("longer", -2.0f), result("short", -2.0f), "longer"},
      {"neither unreliable: longer", result("hi"), result("hello"), "hello"},
      {"tie goes to the second", result("abc"), result("xyz"), "xyz"},
      {"characters, not bytes", result("\xc3\xa9\xc3\xa9\xc3\xa9"), result("abcd"), "abcd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_better(c.first, c.second).text, c.winner) << c.what;
  }

  const TranscriptionResult kept_language =
      choose_better(result("first one", -0.1f, 0.1f, "de"), result("second", -2.0f));
  EXPECT_EQ(kept_language.text, "first one");
  EXPECT_EQ(kept_language.language, "de");
  const TranscriptionResult borrowed_language =
      choose_better(result("first", -2.0f, 0.5f, "es"), result("second one", -0.2f, 0.3f));
  EXPECT_EQ(borrowed_language.text, "second one");
  EXPECT_EQ(borrowed_language.language, "es");
  EXPECT_EQ(borrowed_language.avg_logprob, -0.2f);
  EXPECT_EQ(borrowed_language.no_speech_prob, 0.3f);
}

class TwoPassTest : public ::testing::Test {
 protected:
  TranscriptionRequest request(std::string endpoint) const {
    TranscriptionRequest r;
    r.audio = "fLaC audio";
    r.api_key = Secret("gsk_testkey");
    r.endpoint = std::move(endpoint);
    r.model = "whisper-large-v3-turbo";
    r.language = "de";
    r.prompt = "Context words";
    return r;
  }
  std::string transcriptions() const { return service.url(kTranscriptionPath); }
  std::string translations() const { return service.url(kTranslationPath); }
  void reply(std::string_view path, int status, std::string body) {
    service.enqueue(std::string(path), LoopbackReply{.status = status, .body = std::move(body)});
  }
  const Sleeper no_wait = [](std::chrono::milliseconds) {};
  LoopbackService service;
};

TEST_F(TwoPassTest, ReliableFirstPassIsKept) {
  reply(kTranscriptionPath, 200, R"({"text":"one two three","segments":[{"no_speech_prob":0.9}]})");
  const TranscriptionReport report = transcribe_with_check(request(transcriptions()), no_wait);
  ASSERT_TRUE(report.outcome.ok());
  EXPECT_EQ(report.outcome.value().text, "one two three");
  EXPECT_EQ(report.passes, 1);
  EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(TwoPassTest, UnreliableFirstPassAsksAgainWithoutPrompt) {
  reply(kTranscriptionPath, 200,
        R"({"text":"um","language":"german","segments":[{"no_speech_prob":0.8}]})");
  reply(kTranscriptionPath, 200, R"({"text":"the real words"})");
  const TranscriptionReport report = transcribe_with_check(request(transcriptions()), no_wait);
  ASSERT_TRUE(report.outcome.ok());
  EXPECT_EQ(report.outcome.value().text, "the real words");
  EXPECT_EQ(report.outcome.value().language, "de");
  EXPECT_EQ(report.passes, 2);
  const auto sent = service.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].part("prompt")->data, "Context words");
  EXPECT_EQ(sent[1].part("prompt"), nullptr);
  EXPECT_EQ(sent[1].part("language")->data, "de");
}

TEST_F(TwoPassTest, FailedSecondPass) {
  // A non-empty first result survives the failure; an empty one gives the failure.
  reply(kTranscriptionPath, 200, R"({"text":"um","segments":[{"no_speech_prob":0.8}]})");
  reply(kTranscriptionPath, 401, "");
  TranscriptionReport report = transcribe_with_check(request(transcriptions()), no_wait);
  ASSERT_TRUE(report.outcome.ok());
  EXPECT_EQ(report.outcome.value().text, "um");
  EXPECT_EQ(report.passes, 2);

  reply(kTranscriptionPath, 200, R"({"text":"  "})");
  reply(kTranscriptionPath, 413, "");
  report = transcribe_with_check(request(transcriptions()), no_wait);
  ASSERT_FALSE(report.outcome.ok());
  EXPECT_EQ(report.outcome.error().message, "The recording was too large to upload.");
  EXPECT_EQ(report.passes, 2);
}

TEST_F(TwoPassTest, FirstPassFailureIsReturnedAsIs) {
  reply(kTranscriptionPath, 403, "");
  const TranscriptionReport report = transcribe_with_check(request(transcriptions()), no_wait);
  ASSERT_FALSE(report.outcome.ok());
  EXPECT_EQ(report.outcome.error().kind, GroqFailureKind::Rejected);
  EXPECT_EQ(report.passes, 1);
}

TEST_F(TwoPassTest, UnknownModelFailsBeforeUploading) {
  for (const char* model : {"whisper-large-v3-TURBO", "distil-whisper", ""}) {
    TranscriptionRequest r = request(transcriptions());
    r.model = model;
    const TranscriptionReport report = transcribe_with_check(r, no_wait);
    ASSERT_FALSE(report.outcome.ok());
    EXPECT_EQ(report.outcome.error().message, "unknown Whisper model");
    EXPECT_EQ(report.passes, 0);
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(TwoPassTest, TranslationUsesItsOwnPathModelAndNoLanguage) {
  reply(kTranslationPath, 200, R"({"text":"Hello there"})");
  const TranscriptionReport report = translate_audio(request(transcriptions()), no_wait);
  ASSERT_TRUE(report.outcome.ok());
  EXPECT_EQ(report.outcome.value().text, "Hello there");
  EXPECT_EQ(report.passes, 1);
  const auto sent = service.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, kTranslationPath);
  EXPECT_EQ(sent[0].part("model")->data, "whisper-large-v3");
  EXPECT_EQ(sent[0].part("language"), nullptr);
  EXPECT_EQ(sent[0].part("prompt")->data, "Context words");
}

TEST_F(TwoPassTest, EmptyTranslationIsAskedOnceMoreWithoutPrompt) {
  reply(kTranslationPath, 200, R"({"text":""})");
  reply(kTranslationPath, 200, R"({"text":" "})");
  const TranscriptionReport report = translate_audio(request(translations()), no_wait);
  ASSERT_TRUE(report.outcome.ok());
  EXPECT_EQ(report.outcome.value().text, "");
  EXPECT_EQ(report.passes, 2);
  const auto sent = service.requests(kTranslationPath);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].part("prompt"), nullptr);
  EXPECT_EQ(sent[1].part("prompt"), nullptr);
}

}  // namespace
}  // namespace wisp
