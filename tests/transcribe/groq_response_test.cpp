/*
 * Checks how read_transcription_response turns one HTTP answer into a transcript or a GroqFailure,
 * and how failure_message builds the text a user sees for an error status. Each test runs a table
 * of cases. Answers come from answered() with a status and body, or from HttpResponse with its
 * transport fields set directly. A successful read is compared field by field and a failure by
 * kind and exact message, so any change to the production wording must match the strings here.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "transcribe/failure_message.h"
#include "transcribe/transcription_response.h"
#include "transcribe/service_answers.h"

namespace wisp {
namespace {

using test::answered;

// Every case is a 200 body with the expected trimmed text and three optional values; an absent
// optional covers a member that is missing, null, empty or of the wrong type.
TEST(TranscriptionResponse, ReadsVerboseAndPlainBodies) {
  struct Case {
    const char* body;
    const char* text;
    std::optional<std::string> language;
    std::optional<float> avg_logprob;
    std::optional<float> no_speech_prob;
  };
  // Worked numbers: the second case averages -0.5 and -1.5 to -1.0 and keeps 0.2 as the largest
  // no-speech value. "English" becomes "en" while "Swedish" is only lowercased. In the first
  // overflow case 1e39 and -1e39 average to exactly 0.
  const Case cases[] = {
      // Only `text`: trimmed, nothing else.
      {R"({"text":" hi "})", "hi", std::nullopt, std::nullopt, std::nullopt},
      // Mean of the present logprobs, largest present no-speech value; null is absent.
      {R"({"text":"a b","language":"English","segments":[{"avg_logprob":-0.5},
          {"avg_logprob":-1.5,"no_speech_prob":0.2},{"no_speech_prob":null}]})",
       "a b", "en", -1.0f, 0.2f},
      {R"({"text":"x","segments":[{"no_speech_prob":0.1},{"no_speech_prob":0.9},{}]})", "x",
       std::nullopt, std::nullopt, 0.9f},
      {R"({"text":"x","segments":[{"id":1,"tokens":[1,2]}],"x_groq":{"id":"r"}})", "x",
       std::nullopt, std::nullopt, std::nullopt},
      {R"({"text":"x","language":null,"segments":null,"duration":1.5})", "x", std::nullopt,
       std::nullopt, std::nullopt},
      {R"({"text":"x","language":"Swedish"})", "x", "swedish", std::nullopt, std::nullopt},
      {R"({"text":"x","language":""})", "x", std::nullopt, std::nullopt, std::nullopt},
      // A wrongly typed known member makes it a plain transcript: text only.
      {R"({"text":"x","language":"urdu","segments":"none"})", "x", std::nullopt, std::nullopt,
       std::nullopt},
      {R"({"text":"x","language":5,"segments":[{"avg_logprob":-0.1}]})", "x", std::nullopt,
       std::nullopt, std::nullopt},
      {R"({"text":"x","segments":[{"avg_logprob":"low"}]})", "x", std::nullopt, std::nullopt,
       std::nullopt},
      {R"({"text":"x","segments":[null]})", "x", std::nullopt, std::nullopt, std::nullopt},
      {"{\"text\":\"\\u3000caf\xc3\xa9\\n\"}", "caf\xc3\xa9", std::nullopt, std::nullopt,
       std::nullopt},
      {R"({"text":""})", "", std::nullopt, std::nullopt, std::nullopt},
      // Numbers beyond float's range: the mean is taken exactly, then held within float's
      // range, so nothing becomes NaN or infinite.
      {R"({"text":"x","segments":[{"avg_logprob":1e39},{"avg_logprob":-1e39}]})", "x",
       std::nullopt, 0.0f, std::nullopt},
      {R"({"text":"x","segments":[{"avg_logprob":-1e39,"no_speech_prob":1e39},
          {"avg_logprob":-1e308,"no_speech_prob":-1e39},{"avg_logprob":-1e308}]})",
       "x", std::nullopt, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
  };
  // ASSERT ends the loop at the first refused body and prints the reader's message next to the
  // body that caused it.
  for (const Case& c : cases) {
    const Result<TranscriptionResult, GroqFailure> outcome =
        read_transcription_response(answered(200, c.body));
    ASSERT_TRUE(outcome.ok()) << c.body << ": " << outcome.error().message;
    const TranscriptionResult& result = outcome.value();
    EXPECT_EQ(result.text, c.text) << c.body;
    EXPECT_EQ(result.language, c.language) << c.body;
    // Optional floats compare exactly. In the last case the three logprobs average to about
    // -6.7e307, below -FLT_MAX, so -FLT_MAX is expected; the largest no-speech value, 1e39, is
    // held at FLT_MAX.
    EXPECT_EQ(result.avg_logprob, c.avg_logprob) << c.body;
    EXPECT_EQ(result.no_speech_prob, c.no_speech_prob) << c.body;
  }
}

// A 0xFF byte cannot start a UTF-8 sequence, so the reader puts the three-byte replacement
// character in its place and does not fail the take.
TEST(TranscriptionResponse, InvalidUtf8IsReplacedNotRefused) {
  const Result<TranscriptionResult, GroqFailure> outcome =
      read_transcription_response(answered(200, "{\"text\":\"ok \xff there\"}"));
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome.value().text, "ok \xef\xbf\xbd there");
}

// Each body here gives the same Other failure and one message, whether it is empty, truncated, or
// valid JSON without a string "text" member; "Text" shows the member name is matched with case.
TEST(TranscriptionResponse, BodiesThatAreNoTranscript) {
  // 100000 nested arrays and a 5 MB string member check that extreme input comes back as this same
  // failure.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string huge = R"({"other":")" + std::string(5'000'000, 'a') + R"("})";
  for (const std::string& body :
       {std::string(""), std::string("garbage"), std::string(R"({"text":"cut)"),
        std::string(R"({"text":5})"), std::string(R"({"text":null})"), std::string("[]"),
        std::string(R"("text")"), std::string(R"({"Text":"x"})"), deep, huge}) {
    const Result<TranscriptionResult, GroqFailure> outcome =
        read_transcription_response(answered(200, body));
    // Only the first 40 bytes are printed, so a failing case does not dump the 5 MB body.
    ASSERT_FALSE(outcome.ok()) << body.substr(0, 40);
    EXPECT_EQ(outcome.error().kind, GroqFailureKind::Other);
    EXPECT_EQ(outcome.error().message, "transcription response was not JSON");
  }
}

// Covers exchanges that gave no usable body, namely transport errors, a request that could not be
// built, and non-200 statuses, each mapped to a kind; the upload loop retries Unavailable.
TEST(TranscriptionResponse, ExchangesThatFailed) {
  // refused carries only a transport error. cut_ok also has a 200 status and a partial body, and
  // the message prefix changes from "couldn't reach Groq" to "empty transcription response".
  HttpResponse refused;
  refused.error = "Couldn't connect to server";
  HttpResponse cut_ok = answered(200, "{\"te");
  cut_ok.error = "transfer closed with 10 bytes remaining to read";
  // cut_503 copies cut_ok with status 503. It gets the same message as the cut 200, so the
  // transport error, not the status, chooses the wording.
  HttpResponse cut_503 = cut_ok;
  cut_503.status = 503;
  // When request_built is false the message is fixed, and the error text set here does not appear
  // in it.
  HttpResponse unbuilt;
  unbuilt.request_built = false;
  unbuilt.error = "couldn't build the request";

  // 401 and 403 give the same Rejected text whatever the body, and 413 has its own fixed text.
  // Other statuses give "Groq returned N. " plus the body; 502 is Unavailable, while 404 and 302
  // are Other.
  const struct {
    HttpResponse response;
    GroqFailureKind kind;
    const char* message;
  } cases[] = {
      {refused, GroqFailureKind::Unavailable, "couldn't reach Groq: Couldn't connect to server"},
      // A success that breaks off is an outage like a server error's: retried, then the
      // on-device engine.
      {cut_ok, GroqFailureKind::Unavailable,
       "empty transcription response: transfer closed with 10 bytes remaining to read"},
      {cut_503, GroqFailureKind::Unavailable,
       "empty transcription response: transfer closed with 10 bytes remaining to read"},
      {unbuilt, GroqFailureKind::Other, "couldn't build the audio upload"},
      {answered(401, R"({"error":{"message":"bad key"}})"), GroqFailureKind::Rejected,
       "Groq rejected the API key. Check it in Settings."},
      {answered(403, ""), GroqFailureKind::Rejected,
       "Groq rejected the API key. Check it in Settings."},
      {answered(413, "too big"), GroqFailureKind::Other, "The recording was too large to upload."},
      {answered(404, "nope"), GroqFailureKind::Other, "Groq returned 404. nope"},
      {answered(502, ""), GroqFailureKind::Unavailable, "Groq returned 502. "},
      {answered(302, ""), GroqFailureKind::Other, "Groq returned 302. "},
  };
  for (const auto& c : cases) {
    const Result<TranscriptionResult, GroqFailure> outcome =
        read_transcription_response(c.response);
    ASSERT_FALSE(outcome.ok()) << c.message;
    EXPECT_EQ(outcome.error().kind, c.kind) << c.message;
    EXPECT_EQ(outcome.error().message, c.message);
  }
}

// The detail is the service's error.message when the body holds one as a string; otherwise it is
// the whole body, trimmed with white-space runs compacted. Both are cut at 180 characters with an
// ellipsis, and gsk_ tokens become [redacted].
TEST(FailureMessage, DetailFromServiceErrorOrCompactedBody) {
  // 100 a's, a white-space run and 300 b's compact to 401 characters. The cut keeps 100 + 1 + 79 =
  // 180 of them and appends the ellipsis.
  const std::string long_body = std::string(100, 'a') + " \n\t " + std::string(300, 'b');
  const std::string cut = std::string(100, 'a') + " " + std::string(79, 'b') + "…";
  // 90 x's and 100 two-byte é's: the cut counts characters, not bytes, and keeps 90 + 90 = 180
  // characters (270 bytes) so no é is split.
  const std::string long_accented = std::string(90, 'x') + [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "\xc3\xa9";  // é
    return s;
  }();
  const std::string accented_cut = std::string(90, 'x') + [] {
    std::string s;
    for (int i = 0; i < 90; ++i) s += "\xc3\xa9";
    return s;
  }() + "…";
  const struct {
    int status;
    std::string body;
    std::string message;
  } cases[] = {
      {500, long_body, "Groq returned 500. " + cut},
      {500, long_accented, "Groq returned 500. " + accented_cut},
      {500, std::string(180, 'c'), "Groq returned 500. " + std::string(180, 'c')},
      {429, R"({"error":{"message":"Rate limit reached  for  model"}})",
       "Groq is rate limiting requests right now (Rate limit reached  for  model). Wisp will use "
       "the on-device model for this take if it's ready, then try Groq again next time."},
      // The service's own message is cut like a raw body, its spacing kept.
      {503, R"({"error":{"message":")" + std::string(100, 'm') + "  " + std::string(300, 'n') + R"("}})",
       "Groq returned 503. " + std::string(100, 'm') + "  " + std::string(78, 'n') + "…"},
      {400, R"({"error":{"message":"Invalid API Key gsk_abcDEF123_x-y given"}})",
       "Groq returned 400. Invalid API Key [redacted] given"},
      {400, "key gsk_secret1 in plain text", "Groq returned 400. key [redacted] in plain text"},
      // Not an error body: the whole body, compacted, is the detail.
      {400, R"({"error":{"message":null}})", R"(Groq returned 400. {"error":{"message":null}})"},
      {400, R"({"error":"flat"})", R"(Groq returned 400. {"error":"flat"})"},
      {400, R"({"error":{"code":"x"}, "z": 1})",
       R"(Groq returned 400. {"error":{"code":"x"}, "z": 1})"},
      {418, "  short \n answer  ", "Groq returned 418. short answer"},
  };
  // A body of exactly 180 characters is not cut. A 429 puts the detail in parentheses inside fixed
  // advice. An error member that is a string, or whose message is null or missing, leaves the
  // whole body as the detail.
  for (const auto& c : cases) EXPECT_EQ(failure_message(c.status, c.body), c.message) << c.body;
}

}  // namespace
}  // namespace wisp
