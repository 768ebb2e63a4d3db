// Fixed tables that connect settings and service answers to requests: the service's
// Whisper models, the language names the service reports, and the on-device models.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wisp {

// The default transcription model.
inline constexpr std::string_view kWhisperLargeV3Turbo = "whisper-large-v3-turbo";
// Transcription when the user picks it, and always the model of translations to English.
inline constexpr std::string_view kWhisperLargeV3 = "whisper-large-v3";

// True only for the two model ids above, letter for letter.
bool is_known_transcription_model(std::string_view model_id);

// "Whisper Large v3 Turbo", "Whisper Large v3"; any other id unchanged.
std::string model_display_name(std::string_view model_id);

// A language name the service reports ("English", " urdu ") or one of the table's codes,
// as a code ("en", "ur"). Anything else comes back trimmed and ASCII-lower-cased
// ("Swedish" -> "swedish"); empty stays empty.
std::string language_code_from_name(std::string_view name);

// One on-device model choice, from the offline model setting.
struct OnDeviceModel {
  std::string value;                      // "base.en", "small.en" or "off"
  std::string label;                      // shown in messages: "whisper.cpp base.en", ..., "Off"
  std::optional<std::string> model_file;  // "ggml-base.en.bin", ...; none for "off"
};

// The model that the setting means, after normalize_on_device_model.
OnDeviceModel on_device_model(std::string_view offline_model_setting);

}  // namespace wisp
