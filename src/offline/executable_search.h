// Finding the whisper.cpp program inside the whisper folder tree.
#pragma once

#include <filesystem>
#include <optional>

namespace wisp {

// Depth-first walk with a stack of folders, starting at `whisper_folder`: each folder
// is listed in the file system's order; real sub-folders (not links) are pushed, and
// the first file with a whisper.cpp program name (executable_names.h) ends the walk.
// Folders that cannot be listed are skipped. None when nothing matches.
std::optional<std::filesystem::path> find_whisper_executable(
    const std::filesystem::path& whisper_folder);

}  // namespace wisp
