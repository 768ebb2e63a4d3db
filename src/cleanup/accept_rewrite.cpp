#include "cleanup/accept_rewrite.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/unicode_text.h"
#include "cleanup/sanitize_answer.h"
#include "textrules/text_rules.h"

namespace wisp {
namespace {

// A rewrite without a single word is only believable when it is a few marks, e.g. "?" for a
// spoken "question mark".
constexpr std::size_t kMaxWordlessCharacters = 8;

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
  const bool within_drop_limit = dropped <= std::max<std::size_t>(4, n / 3);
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

}  // namespace wisp
