// The arguments of the commands that take one text and a time option, such as
// `insert [--keep SECONDS] [TEXT]` and `copy [--for SECONDS] TEXT`.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "cli/commands.h"

namespace wisp::cli {

struct TextArgs {
  std::optional<std::string> text;
  std::optional<std::chrono::seconds> seconds;  // the value given after `option`
};

// None when the arguments have another form: more than one text, or an option without a
// whole number of seconds.
std::optional<TextArgs> parse_text_args(const Args& args, std::string_view option);

}  // namespace wisp::cli
