// Letters and digits in the Unicode sense (alphabetic or numeric), for rules that compare
// words while ignoring the punctuation around them.
#pragma once

#include <string>
#include <string_view>

namespace wisp {

// True for Unicode alphabetic characters and numbers (decimal digits, letter numbers such as
// Roman numerals, other numbers such as superscripts).
bool is_letter_or_digit(char32_t c);

// The text without the characters at both ends that are not letters or digits.
std::string strip_to_letters_and_digits(std::string_view text);

}  // namespace wisp
