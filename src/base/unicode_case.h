// Unicode case mapping of UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace wisp {

// Full Unicode lower-casing, language-neutral: one character may become several
// ("İ" -> "i̇") and a final capital sigma becomes "ς". Invalid UTF-8 bytes become U+FFFD first.
std::string unicode_lower(std::string_view text);

}  // namespace wisp
