// Whether and how a transcript is translated into English, and how its language is
// labelled in the take's timing log.
#pragma once

#include <string>
#include <string_view>

namespace wisp {

enum class TranslationRoute {
  Untranslated,      // use the transcript unchanged
  AudioTranslation,  // send the audio to the translation endpoint with whisper-large-v3
  ChatTranslation,   // translate the transcript's text with the chat model
};

// "Untranslated", "AudioTranslation" or "ChatTranslation".
std::string_view translation_route_name(TranslationRoute route);

// True when the text has a letter of the Arabic script blocks and an ASCII letter.
bool has_mixed_script(std::string_view text);

// `output` is the output setting ("english" or "same"), `language_setting` the language
// setting, `detected` the language the service reported (a name or code; empty when none
// was reported) and `text` the transcript.
TranslationRoute translation_route(std::string_view output, std::string_view language_setting,
                                   std::string_view detected, std::string_view text);

// The detected language's code, else the configured language's request code, else
// "unknown".
std::string language_label(std::string_view language_setting, std::string_view detected);

}  // namespace wisp
