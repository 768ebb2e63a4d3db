/*
 * Chooses how a transcript reaches English. Checks run in order: output "same", a configured
 * English, Urdu, mixed script for any language, and finally the detected language. language_label
 * reuses the same code lookups for the timing log.
 */
#include "transcribe/translation_route.h"

#include <algorithm>
#include <optional>

#include "base/unicode_text.h"
#include "settings/field_rules.h"
#include "transcribe/language_tables.h"

namespace wisp {
namespace {

// These ranges are the Arabic, Arabic Supplement, Arabic Extended-A and Arabic Presentation
// Forms-A and -B blocks.
bool is_arabic_script(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
         (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF);
}

// Scanning raw bytes suffices because every byte of a multibyte UTF-8 sequence is 0x80 or above.
bool has_ascii_letter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return is_ascii_letter(c); });
}

}  // namespace

std::string_view translation_route_name(TranslationRoute route) {
  switch (route) {
    case TranslationRoute::AudioTranslation:
      return "AudioTranslation";
    case TranslationRoute::ChatTranslation:
      return "ChatTranslation";
    case TranslationRoute::Untranslated:
      // Breaking out rather than returning lets a value outside the enumerators also read
      // "Untranslated".
      break;
  }
  return "Untranslated";
}

bool has_mixed_script(std::string_view text) {
  // The cheap byte scan runs first, so the text is decoded only when it has an ASCII letter.
  if (!has_ascii_letter(text)) return false;
  const std::u32string scalars = decode_utf8(text);
  return std::any_of(scalars.begin(), scalars.end(), is_arabic_script);
}

TranslationRoute translation_route(std::string_view output, std::string_view language_setting,
                                   std::string_view detected, std::string_view text) {
  // " SAME " also matches. Any other value, "english" or unknown, goes on to the checks below.
  if (equals_ignoring_ascii_case(trim(output), "same")) return TranslationRoute::Untranslated;
  const std::optional<std::string> configured = language_request_code(language_setting);
  // An unset or unmapped setting gives nullopt, which never equals "en".
  if (configured == "en") return TranslationRoute::Untranslated;
  const std::string detected_code = language_code_from_name(detected);

  // Urdu is often spoken with Roman Urdu or English words mixed in, which the audio
  // translation handles badly; any Latin letter sends it to the chat model.
  if (configured == "ur" || detected_code == "ur") {
    // has_mixed_script implies has_ascii_letter, so any ASCII letter decides. Pure Arabic-script
    // Urdu goes to the audio translation even when "en" was detected.
    return has_mixed_script(text) || has_ascii_letter(text) ? TranslationRoute::ChatTranslation
                                                            : TranslationRoute::AudioTranslation;
  }
  if (has_mixed_script(text)) return TranslationRoute::ChatTranslation;
  // With nothing detected there is no translation, even if the setting is, say, French.
  if (detected_code.empty() || detected_code == "en") return TranslationRoute::Untranslated;
  return TranslationRoute::AudioTranslation;
}

std::string language_label(std::string_view language_setting, std::string_view detected) {
  std::string detected_code = language_code_from_name(detected);
  // "English" gives "en".
  if (!detected_code.empty()) return detected_code;
  return language_request_code(language_setting).value_or("unknown");
}

}  // namespace wisp
