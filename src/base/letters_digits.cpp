/*
 * Classifies code points with ICU and trims a UTF-8 string so that it runs from its first letter
 * or digit to its last, keeping everything in between.
 */
#include "base/letters_digits.h"

#include <unicode/uchar.h>

#include "base/unicode_text.h"

namespace wisp {

bool is_letter_or_digit(char32_t c) {
  const auto code_point = static_cast<UChar32>(c);
  if (u_isUAlphabetic(code_point)) return true;
  switch (u_charType(code_point)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

std::string strip_to_letters_and_digits(std::string_view text) {
  const std::u32string scalars = decode_utf8(text);
  std::size_t begin = 0;
  std::size_t end = scalars.size();
  while (begin < end && !is_letter_or_digit(scalars[begin])) ++begin;
  while (end > begin && !is_letter_or_digit(scalars[end - 1])) --end;
  return encode_utf8(std::u32string_view(scalars).substr(begin, end - begin));
}

}  // namespace wisp
