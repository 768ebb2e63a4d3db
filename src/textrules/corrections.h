// Spoken self-corrections: "scratch that", "no wait" and "I mean".
#pragma once

#include <string>
#include <string_view>

namespace wisp {

// Applies the last correction phrase of the text: the phrase and up to six words said
// just before it (never more than the words that follow it) are removed. A phrase that
// ends the text just disappears; one that opens it leaves the words after it. Text
// without a phrase comes back trimmed.
std::string apply_corrections(std::string_view text);

}  // namespace wisp
