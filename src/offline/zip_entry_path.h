// Where an archive entry may be written: the guard that keeps an extraction inside its
// target folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace wisp {

// The entry's path relative to the target folder, or none when the name could reach
// outside it or is not a plain name. Refused: absolute names ("/x", "\\x"), drive letters
// and any other ":" ("C:x", which on Windows also names a file's alternate stream), ".."
// components, components made only of dots and spaces (Windows drops trailing dots and
// spaces, so ".. " means ".."), Windows device names in any component ("CON", "nul.txt",
// "COM1"), control characters and the characters Windows refuses in names (< > " | ? *).
// Backslashes count as separators; empty and "." components
// are ignored. A name that is nothing but separators and "." gives an empty path (the
// target folder itself). `name` is UTF-8.
std::optional<std::filesystem::path> zip_entry_path(std::string_view name);

}  // namespace wisp
