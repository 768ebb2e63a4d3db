// File system paths as UTF-8 text and back. On Windows paths are UTF-16 inside;
// these conversions are lossless for every valid name, unlike path::string(),
// which goes through the ANSI code page there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wisp {

std::string path_to_utf8(const std::filesystem::path& path);
// None when the text is not valid UTF-8, on every platform: Linux would take the
// bytes as they are, Windows has no UTF-16 for them.
std::optional<std::filesystem::path> path_from_utf8(std::string_view text);

}  // namespace wisp
