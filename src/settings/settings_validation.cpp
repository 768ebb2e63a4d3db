/*
 * Holds the rules a settings record must meet before it is saved. validate checks the fields in
 * declaration order and stops at the first failure, returning a sentence for the user.
 * is_valid_cleanup_model is also used by sanitise, and dictionary_holds compares one term against
 * the dictionary entries.
 */
#include "settings/settings_validation.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/unicode_text.h"
#include "hotkey/hotkey_validation.h"
#include "settings/field_rules.h"

namespace wisp {

bool is_valid_cleanup_model(std::string_view model) {
  // Length is counted in bytes; since only ASCII bytes pass, each byte is one character. For
  // example, "openai/gpt-oss-20b" is 18 characters, all of them allowed.
  if (model.empty() || model.size() > kMaxCleanupModelChars) return false;
  return std::all_of(model.begin(), model.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return is_ascii_letter(u) || is_ascii_digit(u) || c == '-' || c == '.' || c == '/' || c == '_';
  });
}

Status validate(const Settings& settings) {
  if (auto message = validate_hotkey(settings.hotkey)) return fail(*message);
  // Both models pass here. sanitise keeps only whisper-large-v3 and replaces anything else with
  // the turbo default, so a loaded record still passes.
  if (settings.model != "whisper-large-v3" && settings.model != "whisper-large-v3-turbo") {
    return fail("Choose Whisper Large v3 Turbo or Whisper Large v3.");
  }
  // "auto" passes on its own, whatever language_request_code returns for it.
  if (settings.language != "auto" && !language_request_code(settings.language)) {
    return fail("Language should be \"auto\" or a 2\u20133 letter code like \"en\".");
  }
  if (settings.dictionary.size() > kMaxDictionaryEntries) {
    return fail(fmt::format("The dictionary is limited to {} entries.", kMaxDictionaryEntries));
  }
  for (const std::string& entry : settings.dictionary) {
    // Length is counted in Unicode scalars, not bytes, so a 64-character entry of accented letters
    // passes even though it is longer than 64 bytes.
    if (count_scalars(entry) > kMaxDictionaryEntryChars) {
      return fail(fmt::format("Each dictionary entry must be {} characters or fewer.",
                              kMaxDictionaryEntryChars));
    }
  }
  if (settings.microphone && count_scalars(*settings.microphone) > kMaxMicrophoneNameChars) {
    return fail("That microphone name is too long.");
  }
  if (auto message = validate_hotkey(settings.paste_hotkey)) return fail(*message);
  // offlineModel needs no rule: every value maps onto one of the three models.
  if (settings.output != "english" && settings.output != "same") {
    return fail("Output should be English (translate) or Same as spoken.");
  }
  if (!is_valid_cleanup_model(settings.cleanup_model)) {
    return fail("Cleanup model should be a Groq model id such as openai/gpt-oss-20b.");
  }
  return {};
}

bool dictionary_holds(const std::vector<std::string>& dictionary, std::string_view term) {
  return std::any_of(dictionary.begin(), dictionary.end(), [term](const std::string& entry) {
    // Only the entries are trimmed; the term is compared as given, so a term with surrounding
    // spaces matches nothing.
    return equals_ignoring_ascii_case(trim(entry), term);
  });
}

}  // namespace wisp
