// File system paths as UTF-8 text and back. On Windows paths are UTF-16 inside;
// these conversions are lossless for every valid name, unlike path::string(),
// which goes through the ANSI code page there.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace wisp {

std::string path_to_utf8(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace wisp
