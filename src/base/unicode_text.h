// UTF-8 text helpers shared by every subsystem. Texts are UTF-8 std::string
// inside the program; "characters" are Unicode scalar values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wisp {

// Decodes UTF-8, replacing each invalid sequence with U+FFFD.
std::u32string decode_utf8(std::string_view text);
// Strict decoding: false when the bytes are not valid UTF-8.
bool decode_utf8_strict(std::string_view text, std::u32string& out);
bool is_valid_utf8(std::string_view text);
// The text with each invalid sequence replaced by U+FFFD; valid text is kept as it is (and
// moved, not copied, from an rvalue).
std::string valid_utf8(std::string_view text);
std::string valid_utf8(std::string&& text);
std::string encode_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t c);

// Number of scalar values in valid UTF-8 (invalid bytes count one each).
std::size_t count_scalars(std::string_view text);
// The first `count` scalar values of the text.
std::string take_scalars(std::string_view text, std::size_t count);

// Unicode White_Space property (tab, line feed, no-break space, ideographic space, ...).
bool is_white_space(char32_t c);
// Removes Unicode white space from both ends (invalid bytes become U+FFFD).
std::string trim(std::string_view text);
// The part of the text without Unicode white space at either end, with no copy;
// trimming stops at an invalid byte.
std::string_view trimmed_view(std::string_view text);
// Whether any scalar value of the text is Unicode white space (no copy is made).
bool contains_white_space(std::string_view text);

char ascii_lower(char c);
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
bool is_ascii_letter(char32_t c);
bool is_ascii_digit(char32_t c);

// Splits at runs of Unicode white space; no empty words.
std::vector<std::string> split_words(std::string_view text);
std::string join(const std::vector<std::string>& parts, std::string_view separator);

// Every run of Unicode white space made one space, the ends trimmed.
std::string collapse_white_space(std::string_view text);
// The text unchanged when it has at most `limit` characters; else its first `limit`
// characters followed by "…". Callers pick the limit for where the text is shown.
std::string cut_with_ellipsis(std::string_view text, std::size_t limit);

// Decodes UTF-16 code units (invalid surrogates become U+FFFD) into UTF-8.
std::string utf16_to_utf8(std::u16string_view text);

}  // namespace wisp
