// Hesitation sounds that dictation drops.
#pragma once

#include <string_view>

namespace wisp {

// True for "um", "uh" and their drawn-out forms ("umm", "uhhh"), also with edge
// punctuation, brackets or curly quotes around them ("Um,", "(uh)"). Hyphenated words
// such as "um-hm" are never fillers.
bool is_filler(std::string_view word);

}  // namespace wisp
