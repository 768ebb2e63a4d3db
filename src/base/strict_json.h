// A JSON reader for files and messages that people may edit by hand. Unlike the
// library's own parser it refuses a member given twice in an object that is a
// record (the plain parser silently keeps the last one), so a record is never
// half understood, and it refuses absurd nesting. In other objects (values the
// program does not read, say) the later member replaces the earlier one.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace wisp {

// Tells, from an object's JSON Pointer ("" for the document itself, "/hotkey",
// "/3"), whether that object is a record whose fields may not repeat.
using RecordObjects = std::function<bool(std::string_view object_path)>;

bool only_the_document_is_a_record(std::string_view object_path);

// Parses one complete JSON text. Failure messages are readable sentences in valid
// UTF-8, with excerpts of the text cut short, such as "duplicate field `hotkey` at
// line 3, column 11" or "parse error at line 1, column 2: syntax error while
// parsing value - invalid literal; last read: '{x'". Never throws.
Result<nlohmann::ordered_json> parse_strict_json(
    std::string_view text, const RecordObjects& is_record = only_the_document_is_a_record);

// The deepest nesting of arrays and objects accepted.
inline constexpr std::size_t kMaxJsonDepth = 512;

}  // namespace wisp
