// Removes stray spaces around punctuation.
#pragma once

#include <string>
#include <string_view>

namespace wisp {

// Trims the text, shortens runs of spaces to one, removes the space before , . ! ? ; :,
// merges repeated commas and drops commas, colons and semicolons that open the text.
std::string tidy_spacing(std::string_view text);

}  // namespace wisp
