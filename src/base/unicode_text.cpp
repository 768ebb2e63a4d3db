/*
 * Decodes and encodes UTF-8 around one validating step, next_scalar, which decoding, validation,
 * counting, cutting, trimming and word splitting use. An invalid sequence consumes exactly one
 * byte, so each loop always advances and a bad stretch becomes one U+FFFD per byte. Encoding
 * writes U+FFFD for any value UTF-8 cannot hold. Letter, digit and case helpers cover ASCII only,
 * while white space follows ICU's Unicode White_Space property.
 */
#include "base/unicode_text.h"

#include <unicode/uchar.h>

namespace wisp {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar at `i`; returns false on an invalid sequence (then `i`
// moves past one byte).
bool next_scalar(std::string_view text, std::size_t& i, char32_t& out) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    out = lead;
    ++i;
    return true;
  }
  // length is the sequence's byte count, value starts with the lead byte's payload bits, and
  // minimum is the smallest scalar that needs this many bytes.
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return false;
  }
  // A sequence cut off by the end of the text is refused; only the lead byte is consumed, so the
  // bytes after it are read again as sequences of their own.
  if (i + length > text.size()) {
    ++i;
    return false;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return false;
    }
    // For "é" (C3 A9), value starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
    value = (value << 6) | (b & 0x3F);
  }
  // Refuses overlong forms (C0 80 decodes to 0, below the minimum 0x80), values past U+10FFFF, and
  // surrogate halves, which UTF-8 may not carry.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++i;
    return false;
  }
  out = value;
  i += length;
  return true;
}

}  // namespace

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    out.push_back(next_scalar(text, i, c) ? c : kReplacement);
  }
  return out;
}

// Stops at the first invalid sequence; out then holds only the scalars before it.
bool decode_utf8_strict(std::string_view text, std::u32string& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    if (!next_scalar(text, i, c)) return false;
    out.push_back(c);
  }
  return true;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    if (!next_scalar(text, i, c)) return false;
  }
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  // Surrogates and values past U+10FFFF become U+FFFD rather than invalid bytes.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

// Each invalid byte counts as one scalar, so the count equals decode_utf8(text).size().
std::size_t count_scalars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    char32_t c = 0;
    next_scalar(text, i, c);
  }
  return count;
}

// The prefix always ends on a sequence boundary, so valid text is never cut inside a character.
std::string take_scalars(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t taken = 0; taken < count && i < text.size(); ++taken) {
    char32_t c = 0;
    next_scalar(text, i, c);
  }
  return std::string(text.substr(0, i));
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

std::string valid_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  return encode_utf8(decode_utf8(text));
}

std::string valid_utf8(std::string&& text) {
  if (is_valid_utf8(text)) return std::move(text);
  return encode_utf8(decode_utf8(text));
}

std::string trim(std::string_view text) { return valid_utf8(trimmed_view(text)); }

bool contains_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    if (next_scalar(text, i, c) && is_white_space(c)) return true;
  }
  return false;
}

std::string_view trimmed_view(std::string_view text) {
  // Walk in from both ends without decoding the middle: trimming runs on every word.
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    char32_t c = 0;
    if (!next_scalar(text, next, c) || !is_white_space(c)) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Steps back over continuation bytes (10xxxxxx) to the start of the last sequence; if decoding
    // from there does not end exactly at end, those bytes are not one whole scalar and trimming
    // stops.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t next = start;
    char32_t c = 0;
    if (!next_scalar(text, next, c) || next != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    char32_t c = 0;
    const bool valid = next_scalar(text, i, c);
    // An invalid byte is never white space, so it stays inside the current word as the raw byte;
    // the words are not made valid.
    if (valid && is_white_space(c)) {
      if (!current.empty()) words.push_back(std::move(current));
      current.clear();
    } else {
      current.append(text.substr(start, i - start));
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(parts[i]);
  }
  return out;
}

std::string collapse_white_space(std::string_view text) { return join(split_words(text), " "); }

// limit counts scalars, and the ellipsis comes on top: with limit 3, "abcdef" becomes "abc…", four
// scalars.
std::string cut_with_ellipsis(std::string_view text, std::size_t limit) {
  if (count_scalars(text) <= limit) return std::string(text);
  return take_scalars(text, limit) + "…";
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // A high surrogate followed by a low one forms one scalar: D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      const char32_t c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                         (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      append_utf8(out, c);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

}  // namespace wisp
