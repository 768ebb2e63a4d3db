#include "cleanup/translate_text.h"

#include "base/unicode_text.h"
#include "cleanup/accept_translation.h"
#include "cleanup/cleanup_models.h"
#include "cleanup/cleanup_prompts.h"
#include "cleanup/sanitize_answer.h"
#include "cleanup/token_limits.h"

namespace wisp {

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
  return std::nullopt;
}

}  // namespace wisp
