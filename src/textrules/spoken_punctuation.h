// Spoken punctuation: "comma", "question mark", "new line" and the like become the mark.
#pragma once

#include <string>
#include <string_view>

namespace wisp {

// Replaces spoken punctuation words with their marks. A mark joins the word before it;
// line breaks and quote marks are not followed by a space, other marks are.
std::string apply_spoken_punctuation(std::string_view text);

}  // namespace wisp
