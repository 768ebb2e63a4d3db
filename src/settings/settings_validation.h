// The checks every saved settings record must pass, with the sentences shown to
// the user when one fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "settings/settings.h"

namespace wisp {

inline constexpr std::size_t kMaxDictionaryEntries = 200;
inline constexpr std::size_t kMaxDictionaryEntryChars = 64;
inline constexpr std::size_t kMaxMicrophoneNameChars = 200;

// True when `dictionary` holds `term`: entries are compared trimmed and ignoring ASCII case,
// which is how dictionary terms are told apart everywhere.
bool dictionary_holds(const std::vector<std::string>& dictionary, std::string_view term);
inline constexpr std::size_t kMaxCleanupModelChars = 80;

// Success, or the message of the first rule the record fails. Does not change or
// tidy anything (see normalise).
Status validate(const Settings& settings);

// A Groq model id: 1 to 80 characters, each an ASCII letter or digit, '-', '.',
// '/' or '_'. Nothing is trimmed first.
bool is_valid_cleanup_model(std::string_view model);

}  // namespace wisp
