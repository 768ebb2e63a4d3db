// Fits a reason into one short log field.
#pragma once

#include <string>
#include <string_view>

namespace wisp {

// Runs of white space become one space and the ends are trimmed; beyond 220 characters the
// text is cut to 220 and "…" is appended.
std::string compact_for_log(std::string_view text);

}  // namespace wisp
