// What each chat call asks for: its system message and the cap on its answer's length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "context/app_class.h"

namespace wisp {

// The tone the punctuate prompt asks for in this kind of program.
std::string_view tone_line(AppClass app_class);

// First attempt: punctuate without changing the words, in the program's tone.
std::string punctuate_prompt(AppClass app_class);

// Retry on the same model: a shorter, plainer instruction.
std::string_view correct_prompt();

// Translation of a transcript into English.
std::string_view translate_prompt();

// Answer length caps (max_tokens): about one token per two characters of the text sent, plus
// a margin, capped so that a runaway answer cannot hold the take back. Each takes the user
// text of the call; characters are Unicode scalar values.
std::uint32_t punctuate_token_limit(std::string_view text);
std::uint32_t correct_token_limit(std::string_view text);
std::uint32_t translate_token_limit(std::string_view text);

}  // namespace wisp
