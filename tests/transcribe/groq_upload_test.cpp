/*
 * Drives transcribe_audio and prewarm_service against a LoopbackService on this PC. That service
 * answers each path with queued or default replies and records every request with its multipart
 * parts. The UploadTest fixture builds a standard TranscriptionRequest aimed at that service and
 * passes a Sleeper that records retry waits instead of sleeping, so schedules are checked exactly
 * and at once. Tests cover the upload's parts and headers, which answers are retried and after
 * what waits, how broken exchanges end, the masking of the key, and a prewarm connection reused by
 * later uploads.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http/http_client.h"
#include "support/loopback_service.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "transcribe/groq_service.h"
#include "transcribe/service_addresses.h"

namespace wisp {
namespace {

using test::LoopbackReply;
using test::LoopbackService;
using test::RecordedPart;
using test::RecordedRequest;
using test::ScopedEnv;

// Starts with gsk_, so the redaction rule applies to it when a service echoes it back.
constexpr const char* kKey = "gsk_0123456789abcdefXYZ";
const std::string kOk = R"({"text":"fine"})";

class UploadTest : public ::testing::Test {
 protected:
  // Each call builds a new request whose endpoint is the fixture's service. Tests that use another
  // service must set endpoint again. Language "auto" sends no language part, so this request
  // uploads four parts.
  TranscriptionRequest request(std::string audio = "fLaC\x00\x01rest") const {
    TranscriptionRequest r;
    r.audio = std::move(audio);
    r.api_key = Secret(kKey);
    r.endpoint = service.url(kTranscriptionPath);
    r.model = "whisper-large-v3-turbo";
    r.language = "auto";
    return r;
  }
  // The one upload made by transcribe_audio.
  RecordedRequest sent_once(const TranscriptionRequest& r) {
    // When nothing was sent the helper returns an empty RecordedRequest, so the caller's field
    // checks fail without reading from an empty list.
    EXPECT_TRUE(transcribe_audio(r, record_waits).ok());
    const auto sent = service.requests();
    EXPECT_EQ(sent.size(), 1u);
    return sent.empty() ? RecordedRequest{} : sent.back();
  }
  // Queues `times` identical replies on the transcription path; the service hands them out in
  // order, one per request.
  void reply(int status, std::string body, int times = 1) {
    for (int i = 0; i < times; ++i) {
      service.enqueue(std::string(kTranscriptionPath),
                      LoopbackReply{.status = status, .body = body});
    }
  }

  LoopbackService service;
  // Milliseconds of each wait transcribe_audio asked for, in order. Tests that call it more than
  // once clear this first.
  std::vector<long> waits;
  // Captures this, so it is only valid while the fixture lives; it never actually sleeps.
  const Sleeper record_waits = [this](std::chrono::milliseconds wait) {
    waits.push_back(static_cast<long>(wait.count()));
  };
};

// " EN " is sent as "en", trimmed and lowercased. The part order is fixed with the file first and
// the prompt last, the prompt goes out unchanged, and no Expect header may be sent.
TEST_F(UploadTest, PartsInOrderWithTheAudioFileAndBearerKey) {
  TranscriptionRequest r = request();
  r.language = " EN ";
  r.prompt = "Names: Zoë, Kubernetes";
  reply(200, kOk);
  const RecordedRequest sent = sent_once(r);
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, kTranscriptionPath);
  EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + kKey);
  EXPECT_EQ(sent.header("User-Agent"), "Wisp/0.1.0");
  EXPECT_FALSE(sent.has_header("Expect"));
  EXPECT_EQ(sent.part_names(), (std::vector<std::string>{"file", "model", "response_format",
                                                         "temperature", "language", "prompt"}));
  EXPECT_EQ(sent.parts[0].data, r.audio);
  EXPECT_EQ(sent.parts[0].file_name, "dictation.flac");
  EXPECT_EQ(sent.parts[0].content_type, "audio/flac");
  EXPECT_EQ(sent.part("model")->data, "whisper-large-v3-turbo");
  EXPECT_EQ(sent.part("response_format")->data, "verbose_json");
  EXPECT_EQ(sent.part("temperature")->data, "0");
  EXPECT_EQ(sent.part("language")->data, "en");
  EXPECT_EQ(sent.part("prompt")->data, "Names: Zoë, Kubernetes");
}

// Only an exact "fLaC" at the start names the file .flac. A WAV header, three bytes, lowercase
// "flac" and empty audio all fall back to wav. The RIFF case gives its length, 12, so its zero
// bytes stay in the string.
TEST_F(UploadTest, FileNameAndTypeFollowTheFirstFourBytes) {
  const struct {
    std::string audio;
    const char* file_name;
    const char* content_type;
  } cases[] = {
      {std::string("fLaC"), "dictation.flac", "audio/flac"},
      {std::string("RIFF\x24\0\0\0WAVE", 12), "dictation.wav", "audio/wav"},
      {std::string("fLa"), "dictation.wav", "audio/wav"},
      {std::string("flac data"), "dictation.wav", "audio/wav"},
      {std::string(""), "dictation.wav", "audio/wav"},
  };
  // The fixture's service is reused across cases, so each check reads the newest request with
  // back().
  for (const auto& c : cases) {
    reply(200, kOk);
    ASSERT_TRUE(transcribe_audio(request(c.audio), record_waits).ok());
    const RecordedPart file = service.requests().back().parts.at(0);
    EXPECT_EQ(file.file_name, c.file_name) << c.audio;
    EXPECT_EQ(file.content_type, c.content_type) << c.audio;
    EXPECT_EQ(file.data, c.audio);
  }
}

// The cases send a part only when the trimmed setting is two or three letters, and send it
// lowercased; "auto", full names, digits, region suffixes and blanks send none.
TEST_F(UploadTest, LanguagePartOnlyForACode) {
  const struct {
    const char* setting;
    const char* part;  // null: no language part
  } cases[] = {
      {"auto", nullptr},  {"English", nullptr}, {"eng1", nullptr}, {"", nullptr},
      {"ur-PK", nullptr}, {"EN ", "en"},        {"fil", "fil"},    {"Ur", "ur"},
  };
  for (const auto& c : cases) {
    TranscriptionRequest r = request();
    r.language = c.setting;
    reply(200, kOk);
    ASSERT_TRUE(transcribe_audio(r, record_waits).ok());
    const RecordedRequest sent = service.requests().back();
    const RecordedPart* part = sent.part("language");
    if (c.part == nullptr) {
      EXPECT_EQ(part, nullptr) << c.setting;
    } else {
      ASSERT_NE(part, nullptr) << c.setting;
      EXPECT_EQ(part->data, c.part);
    }
  }
}

// A translation endpoint changes the model to whisper-large-v3, although request() sets the turbo
// model, and drops the language part despite "es".
TEST_F(UploadTest, TranslationEndpointForcesModelAndSendsNoLanguage) {
  TranscriptionRequest r = request();
  r.endpoint = service.url(kTranslationPath);
  r.language = "es";
  // Uses LoopbackReply's default status; sent_once requires the upload to succeed.
  service.enqueue(std::string(kTranslationPath), LoopbackReply{.body = kOk});
  const RecordedRequest sent = sent_once(r);
  EXPECT_EQ(sent.part_names(),
            (std::vector<std::string>{"file", "model", "response_format", "temperature"}));
  EXPECT_EQ(sent.part("model")->data, "whisper-large-v3");
}

// Each case lists the replies in the order they are served, the waits between attempts and the
// final kind; the reply count is also the number of requests expected. Outage waits are 250 then
// 750 ms, a rate-limit wait is 700 ms, and all kinds share one count of at most three requests. In
// these cases a 429 is asked again only when it is the first answer, so 503 then 429 ends as
// RateLimit after two.
TEST_F(UploadTest, RetrySchedules) {
  // 25 repeats of a 16-character line make 400 characters.
  std::string long_text;  // 400 characters, no JSON
  for (int i = 0; i < 25; ++i) long_text += "server  trouble\n";
  // 12 × 15 = 180 characters, which matches failure_message's cut; the case adds the ellipsis.
  std::string first_180;  // the same, white space compacted, cut at 180 characters
  for (int i = 0; i < 12; ++i) first_180 += "server trouble ";
  // The detail is "Limit 20/min" from the second reply, so the last answer's message is the one
  // reported.
  const std::string rate_limited =
      "Groq is rate limiting requests right now (Limit 20/min). Wisp will use the on-device "
      "model for this take if it's ready, then try Groq again next time.";
  struct Reply {
    int status;
    std::string body;
  };
  const struct {
    const char* what;
    std::vector<Reply> replies;
    std::vector<long> waits;
    std::optional<GroqFailureKind> kind;  // none: success
    std::string message;                  // checked when not empty
  } cases[] = {
      {"401 is not retried",
       {{401, R"({"error":{"message":"bad key"}})"}},
       {},
       GroqFailureKind::Rejected,
       "Groq rejected the API key. Check it in Settings."},
      {"400 is not retried", {{400, "bad"}}, {}, GroqFailureKind::Other, "Groq returned 400. bad"},
      {"500 three times",
       {{500, long_text}, {500, long_text}, {500, long_text}},
       {250, 750},
       GroqFailureKind::Unavailable,
       "Groq returned 500. " + first_180 + "…"},
      {"429 twice",
       {{429, "slow down"}, {429, R"({"error":{"message":"Limit 20/min"}})"}},
       {700},
       GroqFailureKind::RateLimit,
       rate_limited},
      {"rate limit then outage share the counter",
       {{429, ""}, {503, ""}, {503, ""}},
       {700, 750},
       GroqFailureKind::Unavailable,
       "Groq returned 503. "},
      {"outage then rate limit", {{503, ""}, {429, ""}}, {250}, GroqFailureKind::RateLimit, ""},
      {"outage then success", {{502, ""}, {200, kOk}}, {250}, std::nullopt, ""},
      {"rate limit then success", {{429, ""}, {200, kOk}}, {700}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    // A new service per case keeps queued replies and recorded requests from carrying over between
    // cases.
    LoopbackService fresh;
    for (const Reply& r : c.replies) {
      fresh.enqueue(std::string(kTranscriptionPath),
                    LoopbackReply{.status = r.status, .body = r.body});
    }
    waits.clear();
    TranscriptionRequest r = request();
    r.endpoint = fresh.url(kTranscriptionPath);
    const Result<TranscriptionResult, GroqFailure> outcome = transcribe_audio(r, record_waits);
    EXPECT_EQ(waits, c.waits) << c.what;
    EXPECT_EQ(fresh.requests().size(), c.replies.size()) << c.what;
    // !c.kind is true exactly when the case expects success.
    ASSERT_EQ(outcome.ok(), !c.kind) << c.what;
    if (c.kind) {
      EXPECT_EQ(outcome.error().kind, *c.kind) << c.what;
    }
    if (!c.message.empty()) {
      EXPECT_EQ(outcome.error().message, c.message) << c.what;
    }
    // The body is built afresh for each attempt: every attempt carries the whole upload.
    for (const RecordedRequest& sent : fresh.requests()) {
      EXPECT_EQ(sent.parts.size(), 4u) << c.what;
      EXPECT_EQ(sent.parts.at(0).data, r.audio) << c.what;
      EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + kKey) << c.what;
    }
  }
}

TEST_F(UploadTest, UnreachableServiceAndBrokenAnswers) {
  // Closed before any answer: retried as an outage, then reported with the client's words.
  service.set_default(std::string(kTranscriptionPath), LoopbackReply{.close_without_answer = true});
  Result<TranscriptionResult, GroqFailure> outcome = transcribe_audio(request(), record_waits);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().kind, GroqFailureKind::Unavailable);
  EXPECT_EQ(outcome.error().message, "couldn't reach Groq: Empty reply from server");
  EXPECT_EQ(waits, (std::vector<long>{250, 750}));

  // A 200 whose body breaks off is an outage too: asked again, and the next answer counts.
  LoopbackService cut;
  const std::string path(kTranscriptionPath);
  // cut_after = 5 stops kOk after five bytes, so the first 200 arrives broken.
  cut.enqueue(path, LoopbackReply{.body = kOk, .cut_after = 5});
  cut.enqueue(path, LoopbackReply{.body = kOk});
  TranscriptionRequest r = request();
  r.endpoint = cut.url(kTranscriptionPath);
  waits.clear();
  outcome = transcribe_audio(r, record_waits);
  ASSERT_TRUE(outcome.ok()) << outcome.error().message;
  EXPECT_EQ(outcome.value().text, "fine");
  EXPECT_EQ(waits, (std::vector<long>{250}));
  // Breaking off every time ends as an outage, which the take answers on this PC.
  cut.set_default(path, LoopbackReply{.body = kOk, .cut_after = 5});
  waits.clear();
  outcome = transcribe_audio(r, record_waits);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().kind, GroqFailureKind::Unavailable);
  EXPECT_TRUE(outcome.error().message.starts_with("empty transcription response: "))
      << outcome.error().message;
  EXPECT_EQ(waits, (std::vector<long>{250, 750}));
  // Five requests in all: two from the earlier call and three from this one.
  EXPECT_EQ(cut.requests().size(), 5u);

  // Nobody listening.
  std::string dead_endpoint;
  {
    // The service is destroyed at the end of this block, so nothing listens at the address when it
    // is used.
    LoopbackService gone;
    dead_endpoint = gone.url(kTranscriptionPath);
  }
  r.endpoint = dead_endpoint;
  // A no-op sleeper, because this case does not check waits.
  outcome = transcribe_audio(r, [](std::chrono::milliseconds) {});
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().kind, GroqFailureKind::Unavailable);
  EXPECT_TRUE(outcome.error().message.starts_with("couldn't reach Groq: "))
      << outcome.error().message;
}

// The handler answers 400, which is not retried, and puts the Authorization header in its body;
// the gsk_ token after "Bearer" comes back as [redacted].
TEST_F(UploadTest, KeyNeverShowsInFailures) {
  // A service that echoes the key back: the message masks it.
  service.set_handler(std::string(kTranscriptionPath), [](const RecordedRequest& sent) {
    return LoopbackReply{.status = 400, .body = "you sent " + sent.header("Authorization")};
  });
  const Result<TranscriptionResult, GroqFailure> outcome =
      transcribe_audio(request(), record_waits);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message, "Groq returned 400. you sent Bearer [redacted]");
}

TEST_F(UploadTest, PrewarmLeavesAWarmConnectionForTheFirstUpload) {
  // Points prewarm_service and transcription_endpoint() at the loopback service for this scope.
  const ScopedEnv base("WISP_API_BASE", service.base_url() + "/");
  // The prewarm's GET to / gets a 404 with a 3000-byte body, and the test passes on that answer;
  // it is not a success status.
  service.set_default("/", LoopbackReply{.status = 404, .body = std::string(3000, 'x')});
  const test::TempFolder folder;
  // prewarm_service writes its log line to wisp.log in the given folder.
  prewarm_service(folder.path());

  reply(200, kOk);
  TranscriptionRequest r = request();
  r.endpoint = transcription_endpoint();
  ASSERT_TRUE(transcribe_audio(r, record_waits).ok());
  reply(200, kOk);
  ASSERT_TRUE(transcribe_audio(r, record_waits).ok());

  // One accepted connection for three requests means both uploads reused the connection the
  // prewarm opened.
  EXPECT_EQ(service.accepted_connections(), 1);
  const auto sent = service.requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_EQ(sent[0].path, "/");
  // The prewarm request does not carry the API key.
  EXPECT_FALSE(sent[0].has_header("Authorization"));
  const std::string log = test::TempFolder::read(folder / "wisp.log");
  EXPECT_NE(log.find(" info groq prewarm ms="), std::string::npos) << log;
  // The log line records how long the prewarm took and the status it got back.
  EXPECT_NE(log.find(" status=404\n"), std::string::npos) << log;
}

TEST_F(UploadTest, PrewarmLogsTheErrorWhenNobodyAnswers) {
  std::string dead_base;
  {
    LoopbackService gone;
    dead_base = gone.base_url();
  }
  const ScopedEnv base("WISP_API_BASE", dead_base);
  const test::TempFolder folder;
  prewarm_service(folder.path());
  const std::string log = test::TempFolder::read(folder / "wisp.log");
  EXPECT_NE(log.find(" info groq prewarm ms="), std::string::npos) << log;
  // With no one answering, the log holds the client's connection error in place of a status.
  EXPECT_NE(log.find(" error=Failed to connect to 127.0.0.1 port"), std::string::npos) << log;
}

}  // namespace
}  // namespace wisp
