/*
 * Converts paths to and from UTF-8 through the standard u8string form and rejects invalid UTF-8
 * before a path is built.
 */
#include "base/path_text.h"

#include "base/unicode_text.h"

namespace wisp {

std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::optional<std::filesystem::path> path_from_utf8(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace wisp
