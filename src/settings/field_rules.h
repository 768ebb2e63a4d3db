// Rules for single settings fields that the transcription side shares.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wisp {

// The language code to send with an upload: the setting trimmed and ASCII-lower-cased
// when that is 2 or 3 letters a-z ("fil", " EN" -> "en"); none for "auto", "", "english".
std::optional<std::string> language_request_code(std::string_view language_setting);

// The on-device model setting mapped onto "base.en", "small.en" or "off".
std::string normalize_on_device_model(std::string_view offline_model);

}  // namespace wisp
