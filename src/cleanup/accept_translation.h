// Decides whether a chat model's translation can stand in for the transcript.
#pragma once

#include <string_view>

namespace wisp {

// True when the sanitised answer is not empty, does not open like a chat reply ("here is",
// "here's", "sure,", "translation", any case) and is at most 4 × max(c, 1) + 120 characters
// long, c being the source's length in characters.
bool accept_translation(std::string_view source, std::string_view answer);

}  // namespace wisp
