/*
 * Translates a transcript into English with the first chat model that exists. Models come in
 * cleanup_models order. A missing model moves on to the next, while a failed call or a rejected
 * answer ends the attempt with no translation. An answer is judged on three things: whether it is
 * empty, whether it opens like a chat reply, and its length against the source.
 */
#include "cleanup/translate_text.h"

#include <algorithm>
#include <cstddef>

#include "base/unicode_text.h"
#include "cleanup/cleanup_models.h"
#include "cleanup/cleanup_prompts.h"
#include "cleanup/sanitize_answer.h"

namespace wisp {
namespace {

constexpr std::string_view kChatReplyStarts[] = {"here is", "here's", "sure,", "translation"};
// English may take more characters than the source (a romanised or a terse language), but an
// answer beyond kMaxGrowth times the source plus kGrowthAllowance is a reply, not a translation.
constexpr std::size_t kMaxGrowth = 4;
constexpr std::size_t kGrowthAllowance = 120;

}  // namespace

bool accept_translation(std::string_view source, std::string_view answer) {
  const std::string text = trim(answer);
  if (text.empty()) return false;
  // Lowering only ASCII letters suffices, as every listed opening is ASCII; "Here's" and "HERE IS"
  // both match.
  const std::string lower = ascii_lower(text);
  if (std::any_of(std::begin(kChatReplyStarts), std::end(kChatReplyStarts),
                  [&](std::string_view start) { return lower.starts_with(start); })) {
    return false;
  }
  const std::size_t source_length = std::max<std::size_t>(count_scalars(source), 1);
  // E.g. a 50-character source allows up to 4 × 50 + 120 = 320 characters; an empty source counts
  // as one, allowing 124.
  return count_scalars(text) <= kMaxGrowth * source_length + kGrowthAllowance;
}

std::optional<std::string> translate_text(std::string_view transcript,
                                          std::string_view cleanup_model, const Secret& api_key,
                                          const ChatCompleter& complete_chat) {
  const std::string source = trim(transcript);
  if (source.empty()) return std::nullopt;
  for (const std::string& model : cleanup_models(cleanup_model)) {
    const ChatOutcome outcome = complete_chat(ChatRequest{
        model, std::string(translate_prompt()), source, translate_token_limit(source), api_key});
    if (outcome.kind == ChatOutcome::Kind::ModelMissing) continue;
    if (outcome.kind == ChatOutcome::Kind::Failed) return std::nullopt;
    std::string translation = sanitize_answer(outcome.text);
    if (!accept_translation(source, translation)) return std::nullopt;
    return translation;
  }
  // Reached only when every listed model answered ModelMissing, since the built-in models keep the
  // list from being empty.
  return std::nullopt;
}

}  // namespace wisp
