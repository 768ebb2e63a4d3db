// The chat models the cleanup pass and the text translation try, in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wisp {

// The user's own model (trimmed) first when set, then each built-in model not already listed.
std::vector<std::string> cleanup_models(std::string_view cleanup_model);

}  // namespace wisp
