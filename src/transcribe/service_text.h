// Small text rules shared by the readers of service responses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wisp {

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string lenient_utf8(std::string&& bytes);

// Every run of Unicode white space made one space, the ends trimmed.
std::string collapse_white_space(std::string_view text);

// The text unchanged when it has at most `limit` characters (scalar values); else its
// first `limit` characters followed by "…".
std::string cut_with_ellipsis(std::string_view text, std::size_t limit);

}  // namespace wisp
