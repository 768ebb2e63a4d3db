/*
 * Checks model ids and maps spoken language names to codes by a linear scan of a small table.
 */
#include "transcribe/language_tables.h"

#include <algorithm>
#include <utility>

#include "base/unicode_text.h"

namespace wisp {
namespace {

struct LanguageName {
  std::string_view name;
  std::string_view code;
};

// "persian" and "farsi" both map to "fa", so codes do not identify a single name.
constexpr LanguageName kLanguageNames[] = {
    {"english", "en"}, {"hindi", "hi"},      {"spanish", "es"},  {"french", "fr"},
    {"german", "de"},  {"portuguese", "pt"}, {"japanese", "ja"}, {"italian", "it"},
    {"dutch", "nl"},   {"polish", "pl"},     {"russian", "ru"},  {"ukrainian", "uk"},
    {"arabic", "ar"},  {"hebrew", "he"},     {"korean", "ko"},   {"chinese", "zh"},
    {"turkish", "tr"}, {"persian", "fa"},    {"farsi", "fa"},    {"punjabi", "pa"},
    {"urdu", "ur"},
};

}  // namespace

bool is_known_transcription_model(std::string_view model_id) {
  return model_id == kWhisperLargeV3Turbo || model_id == kWhisperLargeV3;
}

std::string model_display_name(std::string_view model_id) {
  if (model_id == kWhisperLargeV3Turbo) return "Whisper Large v3 Turbo";
  if (model_id == kWhisperLargeV3) return "Whisper Large v3";
  // An unknown id is shown as the id itself.
  return std::string(model_id);
}

std::string language_code_from_name(std::string_view name) {
  std::string key = ascii_lower(trim(name));
  for (const LanguageName& entry : kLanguageNames) {
    // A code given instead of a name maps to itself.
    if (key == entry.name || key == entry.code) return std::string(entry.code);
  }
  // An unknown name is returned trimmed and lower-cased rather than rejected, e.g. " Swahili "
  // gives "swahili".
  return key;
}

}  // namespace wisp
