#include "cleanup/cleanup_prompts.h"

namespace wisp {

std::string_view tone_line(AppClass app_class) {
  switch (app_class) {
    case AppClass::Casual:
      return "Tone: chat. Keep contractions. Light punctuation.";
    case AppClass::Formal:
      return "Tone: email or document. Complete sentences and clear punctuation.";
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

}  // namespace wisp
