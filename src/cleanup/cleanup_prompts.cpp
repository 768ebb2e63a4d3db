/*
 * Builds the system messages of the chat calls and the caps on their answers' length. The
 * punctuate prompt joins a fixed instruction with the tone line for the program's class; the
 * correct and translate prompts are fixed. Each cap is half the user text's scalar count plus a
 * margin.
 */
#include "cleanup/cleanup_prompts.h"

#include <algorithm>
#include <cstddef>

#include "base/unicode_text.h"

namespace wisp {
namespace {

std::size_t half_length(std::string_view text) { return count_scalars(text) / 2; }

}  // namespace

std::string_view tone_line(AppClass app_class) {
  switch (app_class) {
    case AppClass::Casual:
      return "Tone: chat. Keep contractions. Light punctuation.";
    case AppClass::Formal:
      return "Tone: email or document. Complete sentences and clear punctuation.";
    // Plain, Verbatim and any unlisted value all take the neutral tone returned after the switch.
    case AppClass::Plain:
    case AppClass::Verbatim:
      break;
  }
  return "Tone: neutral dictation. Punctuate sentences.";
}

std::string punctuate_prompt(AppClass app_class) {
  std::string prompt = "Punctuate a dictation transcript. Return only those words.\n";
  prompt += tone_line(app_class);
  prompt +=
      "\nDo not add words. Do not drop words, except standalone um or uh, and except the words "
      "a spoken correction replaces (scratch that, no wait, I mean). Do not paraphrase, "
      "explain, or wrap the result in quotes.";
  return prompt;
}

std::string_view correct_prompt() {
  return "Correct this dictation. Return only the corrected words, with no introduction and no "
         "quotes.";
}

std::string_view translate_prompt() {
  return "Translate this transcript into English. Preserve the meaning exactly. Do not add, "
         "drop, explain, or summarize. Keep names, numbers, and words that are already English "
         "unchanged. If the speech mixes Urdu and English, or Roman Urdu, translate only the "
         "parts that are not English. Return only the English text, with no preamble and no "
         "quotes.";
}

std::uint32_t punctuate_token_limit(std::string_view text) {
  // E.g. 200 characters give 100 + 48 = 148 tokens. From 544 characters on, the cap of 320 holds.
  return static_cast<std::uint32_t>(std::min<std::size_t>(half_length(text) + 48, 320));
}

std::uint32_t correct_token_limit(std::string_view text) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(half_length(text) + 96, 320));
}

std::uint32_t translate_token_limit(std::string_view text) {
  // The margin is added after the cap, so the result runs from 96 to 400. E.g. 1000 characters
  // give min(500, 304) + 96 = 400.
  return static_cast<std::uint32_t>(std::min<std::size_t>(half_length(text), 304) + 96);
}

}  // namespace wisp
