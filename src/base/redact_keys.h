// Blanks the service's API keys out of any text bound for the log or the user.
#pragma once

#include <string>
#include <string_view>

namespace wisp {

// The four characters every service API key starts with.
inline constexpr std::string_view kApiKeyPrefix = "gsk_";

// Replaces each key (the prefix followed by one or more of A-Z a-z 0-9 _ -)
// with "[redacted]". A bare prefix is left as it is.
std::string redact_keys(std::string_view text);

}  // namespace wisp
