// Strips the wrapping chat models put around an answer: code fences, surrounding double
// quotes and an introductory first line ("Here is the corrected transcript:").
#pragma once

#include <string>
#include <string_view>

namespace wisp {

// The answer without its wrapping, trimmed. A one-line answer keeps its first line.
std::string sanitize_answer(std::string_view answer);

}  // namespace wisp
