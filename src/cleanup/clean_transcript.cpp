#include "cleanup/clean_transcript.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/unicode_text.h"
#include "cleanup/cleanup_models.h"
#include "cleanup/cleanup_prompts.h"
#include "cleanup/sanitize_answer.h"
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

// A rewrite without a single word is only believable when it is a few marks, e.g. "?" for a
// spoken "question mark".
constexpr std::size_t kMaxWordlessCharacters = 8;
// A rewrite may drop fillers and the words a spoken correction replaces, but not a sentence.
constexpr std::size_t kMinDroppedWords = 4;
constexpr std::size_t kDroppedShare = 3;

// Every rewrite word pairs with a distinct equal transcript word.
bool contained_in(const std::vector<std::string>& rewrite,
                  const std::vector<std::string>& transcript) {
  std::map<std::string_view, std::size_t> available;
  for (const std::string& word : transcript) ++available[word];
  for (const std::string& word : rewrite) {
    auto found = available.find(word);
    if (found == available.end() || found->second == 0) return false;
    --found->second;
  }
  return true;
}

bool keeps_words(std::string_view transcript, std::string_view rewrite) {
  const std::vector<std::string> transcript_words = normalized_words(transcript);
  const std::vector<std::string> rewrite_words = normalized_words(rewrite);
  const std::size_t n = transcript_words.size();
  const std::size_t i = rewrite_words.size();
  const std::size_t dropped = i > n ? 0 : n - i;
  const bool within_drop_limit = dropped <= std::max(kMinDroppedWords, n / kDroppedShare);
  // A wordless answer still has to respect the drop limit: "..." must not replace a
  // whole paragraph of dictation.
  if (i == 0) {
    return n > 0 && within_drop_limit && count_scalars(rewrite) <= kMaxWordlessCharacters;
  }
  return contained_in(rewrite_words, transcript_words) && within_drop_limit;
}

CleanupResult rejected(std::string base, std::string reason) {
  return {std::move(base), std::move(reason), std::string(kRewriteNotUsableNotice), false};
}

}  // namespace

CleanupResult accept_rewrite(std::string_view transcript, const ChatOutcome& outcome) {
  std::string base = apply_text_rules(transcript);
  if (outcome.kind == ChatOutcome::Kind::Failed) {
    return {std::move(base), outcome.text, std::nullopt, false};
  }
  const std::string answer = sanitize_answer(outcome.text);
  const std::string rewrite = trim(answer);
  if (rewrite.empty()) return rejected(std::move(base), "rejected empty rewrite");
  if (!keeps_words(transcript, rewrite)) {
    return rejected(std::move(base),
                    fmt::format("rejected rewrite ({} chars, transcript {} chars)",
                                count_scalars(rewrite), count_scalars(trim(transcript))));
  }
  return {apply_spoken_punctuation(apply_corrections(answer)), "applied", std::nullopt, true};
}

namespace {

// Why the pass will not ask the chat service, or empty when it will.
std::string_view why_no_service(const CleanupSettings& settings, AppClass app_class,
                                std::string_view transcript) {
  if (settings.verbatim) return "verbatim";
  if (!settings.cleanup_enabled) return "off";
  if (app_class == AppClass::Verbatim) return "verbatim";
  if (trim(transcript).empty()) return "empty";
  return {};
}

}  // namespace

bool cleanup_asks_service(const CleanupSettings& settings, AppClass app_class,
                          std::string_view transcript) {
  return why_no_service(settings, app_class, transcript).empty();
}

CleanupResult clean_transcript(std::string_view transcript, AppClass app_class,
                               const CleanupSettings& settings, const Secret& api_key,
                               const ChatCompleter& complete_chat) {
  const std::string_view why_not = why_no_service(settings, app_class, transcript);
  // Verbatim text is not even given the built-in rules.
  if (settings.verbatim) return untouched(trim(transcript), std::string(why_not));
  std::string base = apply_text_rules(transcript);
  if (!why_not.empty()) return untouched(std::move(base), std::string(why_not));
  const std::string user = trim(transcript);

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
