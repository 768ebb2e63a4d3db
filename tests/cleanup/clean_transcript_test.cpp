/*
 * Tests clean_transcript, which turns a transcript into text either by the rules alone or through
 * a chat completer. It skips the service for the verbatim setting, for cleanup turned off and for
 * blank input. Otherwise it walks the list from cleanup_models: each model gets a punctuate prompt
 * toned by the app class, then one retry with the correct prompt, and a missing model sends it on
 * to the next. The result carries the text, whether a rewrite was applied, a compacted reason
 * naming each attempt's outcome, and in some rejection cases a notice.
 */
#include "cleanup/clean_transcript.h"

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scripted_chat.h"
#include "textrules/text_rules.h"

namespace wisp {
namespace {

using test::completed;
using test::failed;
using test::model_missing;
using test::ScriptedChat;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::StartsWith;

// Every request must carry this key unchanged as its api_key.
const Secret kCleanupKey("gsk_cleanup_test_key");
constexpr const char* kNotice = "Cleanup was skipped because the rewrite didn't look usable.";

// The transcript is trimmed before use, so the user message and the length counts both see the
// 30-character text that still starts with um.
constexpr const char* kTranscript = " um so we should ship it friday\n";
// What the rules alone leave: the filler is gone, 27 characters.
constexpr const char* kRulesText = "so we should ship it friday";
constexpr const char* kGood = "So, we should ship it Friday.";
// Adds a word, so the acceptance check refuses it.
constexpr const char* kBad = "So we should definitely ship it Friday.";
// 39 is the length of kBad, and 30 is the trimmed transcript with its filler.
constexpr const char* kBadReason = "rejected rewrite (39 chars, transcript 30 chars)";

// The built-in models in the order cleanup_models yields them when no own model is set.
constexpr const char* k20b = "openai/gpt-oss-20b";
constexpr const char* k120b = "openai/gpt-oss-120b";
constexpr const char* kQwen = "qwen/qwen3.6-27b";

// "w1 w2 ... wN" from `first` to `last`.
std::string numbered_words(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += (text.empty() ? "w" : " w") + std::to_string(i);
  return text;
}

// Sets the first flag clear and the second set, which the skip cases show to mean not verbatim and
// cleanup on; an empty model leaves only the built-ins.
CleanupSettings settings_with(std::string cleanup_model = "") {
  return {false, true, std::move(cleanup_model)};
}

// The first flag set means verbatim: the text is only trimmed, and even the filler stays. The
// Verbatim app class still gets the rules. Cleanup turned off reports off, even for the Verbatim
// class, and blank input reports empty.
TEST(CleanTranscript, SkipsWithoutCallingTheService) {
  const struct {
    const char* transcript;
    AppClass app_class;
    CleanupSettings settings;
    const char* text;
    const char* reason;
  } cases[] = {
      // The verbatim setting keeps even the built-in rules out.
      {"  um hello comma world \n",
       AppClass::Plain,
       {true, true, ""},
       "um hello comma world",
       "verbatim"},
      {"  um hello comma world",
       AppClass::Formal,
       {true, false, ""},
       "um hello comma world",
       "verbatim"},
      {"um hello comma world", AppClass::Verbatim, {false, true, ""}, "hello, world", "verbatim"},
      {"um hello comma world", AppClass::Casual, {false, false, ""}, "hello, world", "off"},
      {"um hello comma world", AppClass::Verbatim, {false, false, ""}, "hello, world", "off"},
      {" \n\t ", AppClass::Plain, {false, true, ""}, "", "empty"},
      {"", AppClass::Plain, {false, true, ""}, "", "empty"},
  };
  for (const auto& c : cases) {
    // The script has no answers; any request would show up in requests, which must stay empty.
    ScriptedChat chat({});
    const CleanupResult result =
        clean_transcript(c.transcript, c.app_class, c.settings, kCleanupKey, chat.completer());
    EXPECT_EQ(result.text, c.text) << c.transcript;
    EXPECT_EQ(result.reason, c.reason) << c.transcript;
    EXPECT_FALSE(result.applied) << c.transcript;
    EXPECT_FALSE(result.notice) << c.transcript;
    EXPECT_TRUE(chat.requests.empty()) << c.transcript;
  }
}

TEST(CleanTranscript, PunctuatePromptCarriesTheToneOfTheApp) {
  const struct {
    AppClass app_class;
    const char* tone;
  } cases[] = {
      {AppClass::Casual, "Tone: chat. Keep contractions. Light punctuation."},
      {AppClass::Formal, "Tone: email or document. Complete sentences and clear punctuation."},
      {AppClass::Plain, "Tone: neutral dictation. Punctuate sentences."},
  };
  for (const auto& c : cases) {
    ScriptedChat chat({completed(kGood)});
    const CleanupResult result =
        clean_transcript(kTranscript, c.app_class, settings_with(), kCleanupKey, chat.completer());
    EXPECT_EQ(result.text, kGood);
    // The reason names the first built-in model because no own model was set.
    EXPECT_EQ(result.reason, "applied model=openai/gpt-oss-20b");
    EXPECT_TRUE(result.applied);
    EXPECT_FALSE(result.notice);
    ASSERT_EQ(chat.requests.size(), 1u);
    const ChatRequest& request = chat.requests[0];
    EXPECT_EQ(request.model, k20b);
    // The prompt is fixed text around a single tone line, and the tone line is chosen by the app
    // class.
    EXPECT_EQ(request.system,
              std::string("Punctuate a dictation transcript. Return only those words.\n") + c.tone +
                  "\nDo not add words. Do not drop words, except standalone um or uh, and "
                  "except the words a spoken correction replaces (scratch that, no wait, I mean). "
                  "Do not paraphrase, explain, or wrap the result in quotes.");
    // The filler stays in what is sent; only the rules text drops it.
    EXPECT_EQ(request.user, "um so we should ship it friday");
    // The limit is punctuate_token_limit of the trimmed 30-character transcript: 48 plus 30/2,
    // which is 63.
    EXPECT_EQ(request.max_tokens, 15u + 48u);
    EXPECT_EQ(request.api_key, kCleanupKey);
  }
}

TEST(CleanTranscript, RetryUsesTheCorrectPromptOnTheSameModel) {
  ScriptedChat chat({completed(kBad), completed(kGood)});
  const CleanupResult result = clean_transcript(
      kTranscript, AppClass::Casual, settings_with(" my/model "), kCleanupKey, chat.completer());
  // The own model is trimmed before use. A successful retry quotes the first attempt's reason in
  // parentheses and names the model after it.
  EXPECT_EQ(result.reason, std::string("applied after retry (") + kBadReason + ") model=my/model");
  ASSERT_EQ(chat.requests.size(), 2u);
  const ChatRequest& retry = chat.requests[1];
  EXPECT_EQ(retry.model, "my/model");
  EXPECT_EQ(retry.system,
            "Correct this dictation. Return only the corrected words, with no introduction and "
            "no quotes.");
  EXPECT_EQ(retry.user, "um so we should ship it friday");
  // The retry uses correct_token_limit: 96 plus 15, which is 111.
  EXPECT_EQ(retry.max_tokens, 15u + 96u);
  EXPECT_EQ(retry.api_key, kCleanupKey);
}

TEST(CleanTranscript, WalksTheModelsAndExplainsTheOutcome) {
  // Two rejections join as the first reason, then "; retry: ", then the second reason.
  const std::string both_rejected = std::string(kBadReason) + "; retry: " + kBadReason;
  const struct {
    const char* name;
    std::string cleanup_model;
    std::vector<ChatOutcome> answers;
    bool applied;
    std::string reason;
    bool notice;
    std::vector<std::string> models;
  } cases[] = {
      {"first model missing",
       "",
       {model_missing(), completed(kGood)},
       true,
       "applied model=openai/gpt-oss-120b after openai/gpt-oss-20b",
       false,
       {k20b, k120b}},
      {"timeout then retry",
       "",
       {failed("couldn't reach Groq: timeout"), completed(kGood)},
       true,
       "applied after retry (couldn't reach Groq: timeout) model=openai/gpt-oss-20b",
       false,
       {k20b, k20b}},
      {"blank answer counts as failed",
       "",
       {completed(" \n "), completed(kGood)},
       true,
       "applied after retry (cleanup response had no text) model=openai/gpt-oss-20b",
       false,
       {k20b, k20b}},
      {"both rejected",
       "",
       {completed(kBad), completed(kBad)},
       false,
       both_rejected,
       true,
       {k20b, k20b}},
      {"both failed",
       "",
       {failed("couldn't reach Groq: timeout"), completed("")},
       false,
       "couldn't reach Groq: timeout; retry: cleanup response had no text",
       false,
       {k20b, k20b}},
      {"rejected then failed",
       "",
       {completed(kBad), failed("Groq returned 500.")},
       false,
       std::string(kBadReason) + "; retry: Groq returned 500.",
       true,
       {k20b, k20b}},
      {"failed then rejected",
       "",
       {failed("Groq returned 500."), completed(kBad)},
       false,
       std::string("Groq returned 500.; retry: ") + kBadReason,
       true,
       {k20b, k20b}},
      {"missing before both rejected",
       "",
       {model_missing(), completed(kBad), completed(kBad)},
       false,
       "model missing: openai/gpt-oss-20b; " + both_rejected,
       true,
       {k20b, k120b, k120b}},
      {"retry missing moves on",
       "",
       {model_missing(), completed(kBad), model_missing(), completed(kGood)},
       true,
       "applied model=qwen/qwen3.6-27b after openai/gpt-oss-20b, openai/gpt-oss-120b",
       false,
       {k20b, k120b, k120b, kQwen}},
      {"all missing",
       "",
       {model_missing(), model_missing(), model_missing()},
       false,
       "model missing: openai/gpt-oss-20b, openai/gpt-oss-120b, qwen/qwen3.6-27b",
       false,
       {k20b, k120b, kQwen}},
      {"all missing with own model",
       "my/model",
       {model_missing(), model_missing(), model_missing(), model_missing()},
       false,
       "model missing: my/model, openai/gpt-oss-20b, openai/gpt-oss-120b, qwen/qwen3.6-27b",
       false,
       {"my/model", k20b, k120b, kQwen}},
      // A rejection before the retry found the model missing gives no notice.
      {"every retry missing",
       "",
       {completed(kBad), model_missing(), completed(kBad), model_missing(), completed(kBad),
        model_missing()},
       false,
       "model missing: openai/gpt-oss-20b, openai/gpt-oss-120b, qwen/qwen3.6-27b",
       false,
       {k20b, k20b, k120b, k120b, kQwen, kQwen}},
  };
  // The models list records, in order, which model each scripted answer was given to. A failure or
  // a rejection retries on the same model, a missing model at either step moves on, and the walk
  // stops at the first accepted answer or when the list runs out. On success, the models skipped
  // as missing are listed after "after"; on failure they follow "model missing:".
  for (const auto& c : cases) {
    ScriptedChat chat(c.answers);
    const CleanupResult result = clean_transcript(
        kTranscript, AppClass::Plain, settings_with(c.cleanup_model), kCleanupKey, chat.completer());
    EXPECT_EQ(result.applied, c.applied) << c.name;
    // A failed walk falls back to the rules text, never to a rejected answer.
    EXPECT_EQ(result.text, c.applied ? kGood : kRulesText) << c.name;
    EXPECT_EQ(result.reason, c.reason) << c.name;
    // In these cases the notice appears when some rewrite was rejected and the walk did not end
    // with a model found missing.
    EXPECT_EQ(result.notice, c.notice ? std::optional<std::string>(kNotice) : std::nullopt)
        << c.name;
    EXPECT_EQ(chat.models(), c.models) << c.name;
  }
}

// Reasons have their white space collapsed and are then cut to 220 characters with an ellipsis.
TEST(CleanTranscript, ReasonsAreCompacted) {
  const std::string long_failure = "couldn't reach Groq:\n  " + std::string(300, 'x');
  {
    ScriptedChat chat({failed(long_failure), failed("second")});
    const CleanupResult result =
        clean_transcript(kTranscript, AppClass::Plain, settings_with(), kCleanupKey, chat.completer());
    // The 21-character prefix and 199 x make 220 characters, so the retry's own reason falls past
    // the cut.
    EXPECT_EQ(result.reason, "couldn't reach Groq: " + std::string(199, 'x') + "…");
  }
  {
    ScriptedChat chat({failed("couldn't reach Groq:\n\t timed  out"), completed(kGood)});
    const CleanupResult result =
        clean_transcript(kTranscript, AppClass::Plain, settings_with(), kCleanupKey, chat.completer());
    // The newline, the tab and the double space each collapse to a single space.
    EXPECT_EQ(result.reason,
              "applied after retry (couldn't reach Groq: timed out) model=openai/gpt-oss-20b");
  }
  {
    // The retry part is shortened on its own, then the whole reason once more.
    ScriptedChat chat({failed(long_failure), completed(kGood)});
    const CleanupResult result =
        clean_transcript(kTranscript, AppClass::Plain, settings_with(), kCleanupKey, chat.completer());
    EXPECT_THAT(result.reason, StartsWith("applied after retry (couldn't reach Groq: xxx"));
    EXPECT_THAT(result.reason, EndsWith("xxx…"));
    // The whole reason ends at 220 one-byte characters plus the bytes of the ellipsis.
    EXPECT_EQ(result.reason.size(), 220u + std::string("…").size());
    EXPECT_TRUE(result.applied);
  }
}

// The same accepted cases as in the accept_rewrite tests: an answer that keeps the words is
// applied after fence stripping and the text rules.
TEST(AcceptRewrite, AcceptsWhenTheWordsAreKept) {
  const struct {
    std::string transcript, answer, text;
  } cases[] = {
      {"so um we should ship it friday", "So, we should ship it Friday.",
       "So, we should ship it Friday."},
      {"  send it to john scratch that to mary ", "Send it to John, scratch that, to Mary.",
       "Send it to Mary."},
      {"hello comma world", "```\nHello comma world.\n```", "Hello, world."},
      {"Straße ÉTÉ", "straße, été!", "straße, été!"},
      {"the the end", "The end, the.", "The end, the."},
      {numbered_words(1, 30), numbered_words(1, 20), numbered_words(1, 20)},
      {numbered_words(1, 30), numbered_words(11, 30), numbered_words(11, 30)},
      {"one two three four five six", "Five, two!", "Five, two!"},
      {"question mark", "?", "?"},
      {"well um", "… — …", "… — …"},
  };
  for (const auto& c : cases) {
    const CleanupResult result = accept_rewrite(c.transcript, completed(c.answer));
    EXPECT_TRUE(result.applied) << c.answer;
    EXPECT_EQ(result.text, c.text) << c.answer;
    EXPECT_EQ(result.reason, "applied") << c.answer;
    EXPECT_FALSE(result.notice) << c.answer;
  }
}

// The lengths are characters of the trimmed text. For example, "So, we should ship it on Friday."
// counts 32 against the transcript's 30.
TEST(AcceptRewrite, RejectsChangedWordsAndKeepsTheRulesText) {
  const struct {
    std::string transcript, answer, reason;
  } cases[] = {
      {"so um we should ship it friday", "So, we should ship it on Friday.",
       "rejected rewrite (32 chars, transcript 30 chars)"},
      {"the end", "The end, the end.", "rejected rewrite (17 chars, transcript 7 chars)"},
      {numbered_words(1, 30), numbered_words(1, 19),
       "rejected rewrite (" + std::to_string(numbered_words(1, 19).size()) + " chars, transcript " +
           std::to_string(numbered_words(1, 30).size()) + " chars)"},
      {"one two three four five six", "Six.", "rejected rewrite (4 chars, transcript 27 chars)"},
      {" héllo wörld ", "Goodbye.", "rejected rewrite (8 chars, transcript 11 chars)"},
      // No words in the rewrite: only a few marks pass, and only for a transcript with words.
      {"hello world", "— — — — —", "rejected rewrite (9 chars, transcript 11 chars)"},
      {"um uh", "…", "rejected rewrite (1 chars, transcript 5 chars)"},
      // A few marks must not stand in for a whole paragraph of dictation.
      {"we should ship the new build on friday", "…",
       "rejected rewrite (1 chars, transcript 38 chars)"},
      {"hello", "```\n```", "rejected empty rewrite"},
      {"hello", "\"  \"", "rejected empty rewrite"},
      {"hello", "Here is the text:\n", "rejected rewrite (17 chars, transcript 5 chars)"},
  };
  for (const auto& c : cases) {
    const CleanupResult result = accept_rewrite(c.transcript, completed(c.answer));
    EXPECT_FALSE(result.applied) << c.answer;
    EXPECT_EQ(result.reason, c.reason) << c.answer;
    // A rejected rewrite always leaves the transcript's own rules text.
    EXPECT_EQ(result.text, apply_text_rules(c.transcript)) << c.answer;
    EXPECT_EQ(result.notice, "Cleanup was skipped because the rewrite didn't look usable.")
        << c.answer;
  }
}

// The rules turn the transcript into "hello, world", and the failure text becomes the reason
// unchanged.
TEST(AcceptRewrite, FailedCallKeepsTheRulesTextWithoutNotice) {
  const CleanupResult result =
      accept_rewrite("um hello comma world", failed("couldn't reach Groq: timeout"));
  EXPECT_FALSE(result.applied);
  EXPECT_EQ(result.text, "hello, world");
  EXPECT_EQ(result.reason, "couldn't reach Groq: timeout");
  EXPECT_FALSE(result.notice);
}

}  // namespace
}  // namespace wisp
