// Tidying a settings record: `normalise` for a record the user is saving (then
// validated), `sanitise` for one read from the settings file (never refused, so
// the program always starts with usable settings).
#pragma once

#include <string>
#include <string_view>

#include "settings/settings.h"

namespace wisp {

// Trims texts, lower-cases the language and hotkey keys, drops blank dictionary
// entries, maps the on-device model and output onto their allowed values. Long
// values are left for validation to refuse.
Settings normalise(Settings settings);

// Replaces every value that would fail validation by a usable one: defaults for
// unknown models, invalid hotkeys and cleanup models, "auto" for a bad language;
// the dictionary is trimmed and cut to the limits of settings_validation.h (characters an
// entry, entries), and so is a microphone name. The result always passes
// `validate`, and sanitising it again changes nothing.
Settings sanitise(Settings settings);

// "same" when the text is "same" ignoring case and surrounding white space,
// otherwise "english".
std::string normalise_output(std::string_view output);

}  // namespace wisp
