// A JSON reader for files and messages that people may edit by hand. Unlike the
// library's own parser it refuses a member given twice in one object (the plain
// parser silently keeps the last one) and refuses absurd nesting, so a broken
// file is reported instead of being half understood.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace wisp {

// Parses one complete JSON text. Failure messages are readable sentences such as
// "duplicate field `hotkey` at line 3, column 11" or "parse error at line 1, column 2:
// syntax error while parsing value - invalid literal; last read: '{x'". Never throws.
Result<nlohmann::ordered_json> parse_strict_json(std::string_view text);

// The deepest nesting of arrays and objects accepted.
inline constexpr std::size_t kMaxJsonDepth = 512;

}  // namespace wisp
