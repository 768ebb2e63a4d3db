// Fixed tables that connect settings and service answers to requests: the service's
// Whisper models and the language names the service reports.
#pragma once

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

}  // namespace wisp
