// Answer length caps (max_tokens) of the chat calls: about one token per two characters of
// the text sent, plus a margin, capped so that a runaway answer cannot hold the take back.
#pragma once

#include <cstdint>
#include <string_view>

namespace wisp {

// Each takes the user text of the call; characters are Unicode scalar values.
std::uint32_t punctuate_token_limit(std::string_view text);
std::uint32_t correct_token_limit(std::string_view text);
std::uint32_t translate_token_limit(std::string_view text);

}  // namespace wisp
