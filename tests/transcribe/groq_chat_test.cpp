#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/loopback_service.h"
#include "support/scoped_env.h"
#include "transcribe/groq_service.h"
#include "transcribe/service_addresses.h"
#include "transcribe/service_answers.h"

namespace wisp {
namespace {

using test::answered;

using test::LoopbackReply;
using test::LoopbackService;
using Kind = ChatOutcome::Kind;

std::string with_message(const std::string& message) {
  return R"({"id":"c1","choices":[{"index":0,"message":)" + message + R"(}],"usage":{}})";
}

TEST(ChatResponse, Outcomes) {
  const std::string long_refusal(230, 'r');
  const struct {
    int status;
    std::string body;
    Kind kind;
    std::string text;
  } cases[] = {
      {200, with_message(R"({"role":"assistant","content":"Hello, world."})"), Kind::Completed,
       "Hello, world."},
      {200, with_message(R"({"content":""})"), Kind::Completed, ""},
      {200, with_message(R"({"content":"  spaced  "})"), Kind::Completed, "  spaced  "},
      {200,
       with_message(R"({"content":[{"type":"text","text":"Hi"},{"type":"text","text":" there"}]})"),
       Kind::Completed, "Hi there"},
      {200, with_message(R"({"content":["a",{"text":"b"},{"text":5},7,null,"c"]})"),
       Kind::Completed, "abc"},
      {200, with_message(R"({"content":[" ",{"text":"\n"}]})"), Kind::Failed,
       "cleanup response had no text"},
      {200,
       with_message(R"({"content":null,"refusal":")" + std::string("  I   can't\\n\\thelp  ") +
                    R"("})"),
       Kind::Failed, "I can't help"},
      {200, with_message(R"({"content":[],"refusal":")" + long_refusal + R"("})"), Kind::Failed,
       std::string(220, 'r') + "…"},
      {200, with_message(R"({"refusal":"   "})"), Kind::Failed, "cleanup response had no text"},
      {200, with_message(R"({"content":{"text":"x"}})"), Kind::Failed,
       "cleanup response had no text"},
      {200, with_message(R"({"content":42,"refusal":null})"), Kind::Failed,
       "cleanup response had no text"},
      {200, R"({"choices":[]})", Kind::Failed, "cleanup response had no text"},
      // Only the first choice counts, but every choice must be well-formed.
      {200, R"({"choices":[{"message":{"content":"one"}},{"message":{"content":"two"}}]})",
       Kind::Completed, "one"},
      {200, R"({"choices":[{"message":{"content":"one"}},{"nothing":1}]})", Kind::Failed,
       "cleanup response was not JSON"},
      {200, with_message(R"({"content":"x","refusal":3})"), Kind::Failed,
       "cleanup response was not JSON"},
      {200, R"({"choices":null})", Kind::Failed, "cleanup response was not JSON"},
      {200, R"({"id":"no choices"})", Kind::Failed, "cleanup response was not JSON"},
      {200, "<html>busy</html>", Kind::Failed, "cleanup response was not JSON"},
      {200, "", Kind::Failed, "cleanup response was not JSON"},
      {404, "", Kind::ModelMissing, ""},
      {400, R"({"error":{"message":"The model `x` Does Not Exist or you lack access"}})",
       Kind::ModelMissing, ""},
      {400, R"({"error":{"code":"MODEL_NOT_FOUND"}})", Kind::ModelMissing, ""},
      {400, "You do not have access to this model", Kind::ModelMissing, ""},
      {400, R"({"error":{"message":"max_tokens too large"}})", Kind::Failed,
       "Groq returned 400. max_tokens too large"},
      {401, "", Kind::Failed, "Groq rejected the API key. Check it in Settings."},
      {429, "busy", Kind::Failed,
       "Groq is rate limiting requests right now (busy). Wisp will use the on-device model for "
       "this take if it's ready, then try Groq again next time."},
      {503, "down", Kind::Failed, "Groq returned 503. down"},
  };
  for (const auto& c : cases) {
    const ChatOutcome outcome = read_chat_response(answered(c.status, c.body));
    EXPECT_EQ(outcome.kind, c.kind) << c.status << " " << c.body;
    EXPECT_EQ(outcome.text, c.text) << c.status << " " << c.body;
  }
}

TEST(ChatResponse, ExchangesThatFailed) {
  HttpResponse refused;
  refused.error = "Operation timed out after 1200 milliseconds with 0 bytes received";
  EXPECT_EQ(read_chat_response(refused).text,
            "couldn't reach Groq: Operation timed out after 1200 milliseconds with 0 bytes "
            "received");
  HttpResponse cut = answered(200, "{\"cho");
  cut.error = "transfer closed with 20 bytes remaining to read";
  EXPECT_EQ(read_chat_response(cut).text,
            "empty cleanup response: transfer closed with 20 bytes remaining to read");
}

TEST(ChatRequestBody, KeysInAlphabeticalOrder) {
  ChatRequest request;
  request.model = "openai/gpt-oss-20b";
  request.system = "Fix \"punctuation\".";
  request.user = "hello wörld";
  request.max_tokens = 4096;
  EXPECT_EQ(chat_request_body(request),
            R"({"max_tokens":4096,"messages":[{"content":"Fix \"punctuation\".","role":"system"},)"
            R"({"content":"hello wörld","role":"user"}],"model":"openai/gpt-oss-20b",)"
            R"("temperature":0})");
  request.user = "bad \xff byte";
  EXPECT_NE(chat_request_body(request).find("bad \xef\xbf\xbd byte"), std::string::npos);
}

class ChatServiceTest : public ::testing::Test {
 protected:
  ChatRequest request() const {
    ChatRequest r;
    r.model = "qwen/qwen3-32b";
    r.system = "system text";
    r.user = "user text";
    r.max_tokens = 300;
    r.api_key = Secret("gsk_chatkey_123");
    return r;
  }

  LoopbackService service;
  test::ScopedEnv api_base{"WISP_API_BASE", service.base_url()};
};

TEST_F(ChatServiceTest, SendsJsonWithBearerKey) {
  service.enqueue(std::string(kChatPath),
                  LoopbackReply{.body = with_message(R"({"content":"Clean text."})")});
  const ChatOutcome outcome = complete_chat(request());
  EXPECT_EQ(outcome.kind, Kind::Completed);
  EXPECT_EQ(outcome.text, "Clean text.");
  const auto sent = service.requests(kChatPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer gsk_chatkey_123");
  EXPECT_EQ(sent[0].json["model"], "qwen/qwen3-32b");
  EXPECT_EQ(sent[0].json["max_tokens"], 300);
  EXPECT_EQ(sent[0].json["temperature"], 0);
  EXPECT_EQ(sent[0].json["messages"][1]["content"], "user text");
}

TEST_F(ChatServiceTest, SlowAnswerIsCutAfterTheChatTimeout) {
  service.enqueue(std::string(kChatPath),
                  LoopbackReply{.body = with_message(R"({"content":"late"})"),
                                .delay = std::chrono::seconds(5)});
  const ChatOutcome outcome = complete_chat(request());
  EXPECT_EQ(outcome.kind, Kind::Failed);
  EXPECT_TRUE(outcome.text.starts_with("couldn't reach Groq: Operation timed out after 12"))
      << outcome.text;
  EXPECT_EQ(service.requests(kChatPath).size(), 1u);  // nothing retried
}

}  // namespace
}  // namespace wisp
