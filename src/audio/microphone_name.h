// How microphone names are compared: the settings may hold a name typed or pasted with stray
// spaces, and device names can carry padding, so both sides are trimmed and every inner run of
// white space becomes one space. Case still matters.
#pragma once

#include <string>
#include <string_view>

namespace wisp {

std::string normalize_microphone_name(std::string_view name);

// True when the two names are the same device name after normalisation.
bool same_microphone_name(std::string_view a, std::string_view b);

}  // namespace wisp
