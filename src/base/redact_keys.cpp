/*
 * Copies text with every run of key characters that follows kApiKeyPrefix replaced by
 * "[redacted]". The prefix is dropped together with the key.
 */
#include "base/redact_keys.h"

namespace wisp {
namespace {

bool is_key_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

std::string redact_keys(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t found = text.find(kApiKeyPrefix, i);
    if (found == std::string_view::npos) break;
    std::size_t end = found + kApiKeyPrefix.size();
    while (end < text.size() && is_key_character(text[end])) ++end;
    // A prefix with no key characters after it is copied unchanged, and scanning resumes past it.
    if (end == found + kApiKeyPrefix.size()) {
      out.append(text.substr(i, end - i));
    } else {
      out.append(text.substr(i, found - i));
      out.append("[redacted]");
    }
    i = end;
  }
  out.append(text.substr(i));
  return out;
}

}  // namespace wisp
