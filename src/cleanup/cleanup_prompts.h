// The system messages of the chat calls.
#pragma once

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

}  // namespace wisp
