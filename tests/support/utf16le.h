// Text as the little-endian UTF-16 bytes another tool may have stored.
#pragma once

#include <string>
#include <string_view>

namespace wisp::test {

inline std::string utf16le(std::u16string_view text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

}  // namespace wisp::test
