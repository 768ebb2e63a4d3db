/*
 * Tests translate_text and the acceptance rule it applies to answers. accept_translation rejects
 * blank answers, answers that open like a chat reply, and answers too long for their source.
 * translate_text trims the source and skips the service when the source is blank. It moves to the
 * next model only while models are missing, and the first completed or failed outcome decides.
 * ScriptedChat supplies the outcomes and records each request, so the prompt, the model order and
 * the call count can all be checked.
 */
#include "cleanup/translate_text.h"

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scripted_chat.h"

namespace wisp {
namespace {

using test::completed;
using test::failed;
using test::model_missing;
using test::ScriptedChat;
using ::testing::ElementsAre;

const Secret kKey("gsk_translate_test_key");

// The length limit grows with the source: 124 characters for an empty source, 128 for two
// characters and 160 for ten. Surrounding white space is not counted. "Here is", "HERE'S", "Sure,"
// and "Translation:" openings are rejected regardless of case, while "Sure thing" and "Heres"
// pass.
TEST(AcceptTranslation, RejectsChatRepliesAndRunawayLength) {
  const std::string ten = "0123456789";
  const struct {
    std::string source, answer;
    bool accepted;
  } cases[] = {
      {ten, "I will come tomorrow.", true},
      {ten, std::string(160, 'x'), true},
      {ten, "  " + std::string(160, 'x') + "\n", true},
      {ten, std::string(161, 'x'), false},
      {"", std::string(124, 'x'), true},
      {"", std::string(125, 'x'), false},
      {"ab", std::string(128, 'x'), true},
      {"ab", std::string(129, 'x'), false},
      {ten, "", false},
      {ten, " \n ", false},
      {ten, "Here is the text", false},
      {ten, "HERE'S it", false},
      {ten, "Sure, I will come", false},
      {ten, "Translation: I will come", false},
      {ten, "Sure thing", true},
      {ten, "Heres it", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(accept_translation(c.source, c.answer), c.accepted) << c.answer;
  }
}

// A source that is empty or only white space returns nullopt before any request is made.
TEST(TranslateText, BlankSourceNeverReachesTheService) {
  for (const char* source : {"", "  \n\t "}) {
    ScriptedChat chat({});
    EXPECT_EQ(translate_text(source, "", kKey, chat.completer()), std::nullopt);
    EXPECT_TRUE(chat.requests.empty());
  }
}

// The first model answers ModelMissing, so a second request goes to the built-in model. The given
// model name arrives trimmed, as does the source.
TEST(TranslateText, SendsTheTrimmedSourceWithTheTranslatePrompt) {
  ScriptedChat chat({model_missing(), completed("I'll come tomorrow.")});
  EXPECT_EQ(translate_text("  main kal aaunga \n", " my/model ", kKey, chat.completer()),
            "I'll come tomorrow.");
  ASSERT_EQ(chat.requests.size(), 2u);
  EXPECT_THAT(chat.models(), ElementsAre("my/model", "openai/gpt-oss-20b"));
  // Both attempts carry the same system prompt, the trimmed source as user text, a max_tokens of
  // 103 and the given key.
  for (const ChatRequest& request : chat.requests) {
    EXPECT_EQ(request.system,
              "Translate this transcript into English. Preserve the meaning exactly. Do not "
              "add, drop, explain, or summarize. Keep names, numbers, and words that are already "
              "English unchanged. If the speech mixes Urdu and English, or Roman Urdu, translate "
              "only the parts that are not English. Return only the English text, with no "
              "preamble and no quotes.");
    EXPECT_EQ(request.user, "main kal aaunga");
    EXPECT_EQ(request.max_tokens, 103u);
    EXPECT_EQ(request.api_key, kKey);
  }
}

// Only ModelMissing moves on. A failure, a rejected answer, a blank answer or an over-long answer
// ends the attempt with nullopt at once. The "sanitised" case shows an answer is stripped of
// fences and quotes before it is judged. With no model given, at most three models are tried.
TEST(TranslateText, FirstModelThatAnswersDecides) {
  const struct {
    const char* name;
    std::vector<ChatOutcome> answers;
    std::optional<std::string> translation;
    std::size_t calls;
  } cases[] = {
      {"accepted", {completed("See you tomorrow.")}, "See you tomorrow.", 1},
      {"sanitised", {completed("```\n\"See you tomorrow.\"\n```")}, "See you tomorrow.", 1},
      {"missing moves on", {model_missing(), model_missing(), completed("Hi.")}, "Hi.", 3},
      {"failure stops", {failed("couldn't reach Groq: timeout")}, std::nullopt, 1},
      {"missing then failure", {model_missing(), failed("Groq returned 500.")}, std::nullopt, 2},
      {"rejection stops", {completed("Sure, here it is")}, std::nullopt, 1},
      {"blank answer stops", {completed("  ")}, std::nullopt, 1},
      {"too long", {completed(std::string(161, 'x'))}, std::nullopt, 1},
      {"all missing", {model_missing(), model_missing(), model_missing()}, std::nullopt, 3},
  };
  for (const auto& c : cases) {
    ScriptedChat chat(c.answers);
    // The call count is checked alongside the result, so a stray retry after a final outcome would
    // fail the case.
    EXPECT_EQ(translate_text("0123456789", "", kKey, chat.completer()), c.translation) << c.name;
    EXPECT_EQ(chat.requests.size(), c.calls) << c.name;
  }
}

}  // namespace
}  // namespace wisp
