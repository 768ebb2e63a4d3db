// Plain substring replacement used by the text rules.
#pragma once

#include <string>
#include <string_view>

namespace wisp {

// Replaces every occurrence of `from` (non-empty), scanning left to right without
// overlap, in one pass.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// Shortens every run of `c` to a single `c`: the fixed point of replacing each pair by
// one, reached in one pass.
std::string collapse_runs(std::string_view text, char c);

}  // namespace wisp
