#include "settings/settings_repair.h"

#include <utility>

#include "base/unicode_text.h"
#include "hotkey/hotkey_validation.h"
#include "settings/field_rules.h"
#include "settings/settings_validation.h"

namespace wisp {
namespace {

std::vector<std::string> trimmed_non_blank(const std::vector<std::string>& entries) {
  std::vector<std::string> kept;
  for (const std::string& entry : entries) {
    std::string trimmed = trim(entry);
    if (!trimmed.empty()) kept.push_back(std::move(trimmed));
  }
  return kept;
}

void normalise_key(Hotkey& hotkey) {
  if (!hotkey.key) return;
  std::string key = ascii_lower(trim(*hotkey.key));
  if (key.empty()) {
    hotkey.key.reset();
  } else {
    hotkey.key = std::move(key);
  }
}

}  // namespace

std::string normalise_output(std::string_view output) {
  return equals_ignoring_ascii_case(trim(output), "same") ? "same" : "english";
}

Settings normalise(Settings settings) {
  settings.model = trim(settings.model);
  settings.language = ascii_lower(trim(settings.language));
  if (settings.language.empty()) settings.language = "auto";
  settings.dictionary = trimmed_non_blank(settings.dictionary);
  if (settings.microphone) {
    settings.microphone = trim(*settings.microphone);
    if (settings.microphone->empty()) settings.microphone.reset();
  }
  normalise_key(settings.hotkey);
  normalise_key(settings.paste_hotkey);
  settings.offline_model = normalize_on_device_model(settings.offline_model);
  settings.output = normalise_output(settings.output);
  settings.cleanup_model = trim(settings.cleanup_model);
  return settings;
}

Settings sanitise(Settings settings) {
  const Settings defaults{};
  if (settings.model != "whisper-large-v3") settings.model = defaults.model;
  if (!language_request_code(settings.language)) settings.language = "auto";
  if (validate_hotkey(settings.hotkey)) settings.hotkey = defaults.hotkey;

  std::vector<std::string> dictionary = trimmed_non_blank(settings.dictionary);
  if (dictionary.size() > kMaxDictionaryEntries) dictionary.resize(kMaxDictionaryEntries);
  // Trimmed again after the cut: a cut that ends in a space would otherwise change
  // on the next load, and a saved record would not read back as itself.
  for (std::string& entry : dictionary) {
    entry = trim(take_scalars(entry, kMaxDictionaryEntryChars));
  }
  settings.dictionary = std::move(dictionary);

  if (settings.microphone) {
    // Cut like a dictionary entry, so that the loaded record still passes a save;
    // a name that is blank once cut means the system default.
    if (count_scalars(*settings.microphone) > kMaxMicrophoneNameChars) {
      settings.microphone = take_scalars(*settings.microphone, kMaxMicrophoneNameChars);
    }
    if (trim(*settings.microphone).empty()) settings.microphone.reset();
  }
  if (validate_hotkey(settings.paste_hotkey)) settings.paste_hotkey = defaults.paste_hotkey;
  settings.offline_model = normalize_on_device_model(settings.offline_model);
  settings.output = normalise_output(settings.output);
  if (!is_valid_cleanup_model(settings.cleanup_model)) {
    settings.cleanup_model = defaults.cleanup_model;
  }
  return settings;
}

}  // namespace wisp
