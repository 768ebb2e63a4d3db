#include "pipeline/transcription_prompt.h"

#include <algorithm>

#include "base/unicode_text.h"

namespace wisp {
namespace {

// Shorter than a failure detail or a log reason: two recent texts and the dictionary share
// the prompt's kPromptLimit, and the texts only hint at the style.
constexpr std::size_t kRecentTextLimit = 140;
constexpr std::size_t kRecentTextCount = 2;
// A separator this early would leave little more than the prompt's opening words.
constexpr std::size_t kEarliestCut = 41;

std::vector<std::string> terms_of(const std::vector<std::string>& dictionary) {
  std::vector<std::string> terms;
  for (const std::string& entry : dictionary) {
    std::string term = trim(entry);
    if (!term.empty()) terms.push_back(std::move(term));
  }
  return terms;
}

std::vector<std::string> recent_of(const std::vector<std::string>& texts) {
  std::vector<std::string> recent;
  const std::size_t count = std::min(texts.size(), kRecentTextCount);
  for (std::size_t k = 0; k < count; ++k) {
    const std::string text = collapse_white_space(texts[k]);
    if (text.empty()) continue;
    recent.push_back(cut_with_ellipsis(text, kRecentTextLimit));
  }
  return recent;
}

std::string capped(std::string prompt) {
  if (count_scalars(prompt) <= kPromptLimit) return prompt;
  std::string prefix = take_scalars(prompt, kPromptLimit);
  // The separators are ASCII, so a byte search never lands inside a multi-byte character.
  const std::size_t separator = prefix.find_last_of("|,.");
  if (separator != std::string::npos && separator >= kEarliestCut) prefix.resize(separator);
  return prefix;
}

}  // namespace

std::optional<std::string> build_transcription_prompt(
    const std::vector<std::string>& dictionary, const std::vector<std::string>& recent_texts) {
  const std::vector<std::string> terms = terms_of(dictionary);
  const std::vector<std::string> recent = recent_of(recent_texts);
  if (terms.empty() && recent.empty()) return std::nullopt;

  std::string prompt;
  if (!terms.empty()) {
    prompt =
        "Dictation transcript. Spell these terms exactly when spoken: " + join(terms, ", ") + ".";
  }
  if (!recent.empty()) {
    if (!prompt.empty()) prompt += " ";
    prompt += "Recent dictation: " + join(recent, " | ") + ".";
  }
  return capped(std::move(prompt));
}

}  // namespace wisp
