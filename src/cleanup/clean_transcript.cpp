#include "cleanup/clean_transcript.h"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/unicode_text.h"
#include "cleanup/accept_rewrite.h"
#include "cleanup/cleanup_models.h"
#include "cleanup/cleanup_prompts.h"
#include "cleanup/token_limits.h"
#include "textrules/text_rules.h"

namespace wisp {
namespace {

// A reason is one field of the take's timings line in the log: runs of white space become one
// space and a long reason is cut, so that no model's answer floods the line.
constexpr std::size_t kLogReasonLimit = 220;

std::string compact_for_log(std::string_view reason) {
  return cut_with_ellipsis(collapse_white_space(reason), kLogReasonLimit);
}

CleanupResult untouched(std::string text, std::string reason) {
  return {std::move(text), std::move(reason), std::nullopt, false};
}

// An answer with nothing in it is a failed call, not a rewrite to judge.
ChatOutcome ask(const ChatCompleter& complete_chat, ChatRequest request) {
  ChatOutcome outcome = complete_chat(request);
  if (outcome.kind == ChatOutcome::Kind::Completed && trim(outcome.text).empty()) {
    return {ChatOutcome::Kind::Failed, "cleanup response had no text"};
  }
  return outcome;
}

std::string applied_reason(std::string_view attempt_reason, std::string_view model,
                           const std::vector<std::string>& missing) {
  std::string reason = fmt::format("{} model={}", attempt_reason, model);
  if (!missing.empty()) reason += fmt::format(" after {}", join(missing, ", "));
  return compact_for_log(reason);
}

}  // namespace

CleanupResult clean_transcript(std::string_view transcript, AppClass app_class,
                               const CleanupSettings& settings, const Secret& api_key,
                               const ChatCompleter& complete_chat) {
  if (settings.verbatim) return untouched(trim(transcript), "verbatim");
  std::string base = apply_text_rules(transcript);
  if (!settings.cleanup_enabled) return untouched(std::move(base), "off");
  if (app_class == AppClass::Verbatim) return untouched(std::move(base), "verbatim");
  const std::string user = trim(transcript);
  if (user.empty()) return untouched(std::move(base), "empty");

  std::vector<std::string> missing;
  for (const std::string& model : cleanup_models(settings.cleanup_model)) {
    const ChatOutcome first =
        ask(complete_chat, ChatRequest{model, punctuate_prompt(app_class), user,
                                       punctuate_token_limit(user), api_key});
    if (first.kind == ChatOutcome::Kind::ModelMissing) {
      missing.push_back(model);
      continue;
    }
    CleanupResult r1 = accept_rewrite(transcript, first);
    if (r1.applied) {
      r1.reason = applied_reason(r1.reason, model, missing);
      return r1;
    }

    const ChatOutcome second =
        ask(complete_chat, ChatRequest{model, std::string(correct_prompt()), user,
                                       correct_token_limit(user), api_key});
    if (second.kind == ChatOutcome::Kind::ModelMissing) {
      missing.push_back(model);
      continue;
    }
    CleanupResult r2 = accept_rewrite(transcript, second);
    if (r2.applied) {
      const std::string retried =
          compact_for_log(fmt::format("applied after retry ({})", r1.reason));
      r2.reason = applied_reason(retried, model, missing);
      return r2;
    }

    std::string reason = fmt::format("{}; retry: {}", r1.reason, r2.reason);
    if (!missing.empty())
      reason = fmt::format("model missing: {}; {}", join(missing, ", "), reason);
    std::optional<std::string> notice = r2.notice ? std::move(r2.notice) : std::move(r1.notice);
    return {std::move(base), compact_for_log(reason), std::move(notice), false};
  }
  return untouched(std::move(base),
                   compact_for_log(fmt::format("model missing: {}", join(missing, ", "))));
}

}  // namespace wisp
