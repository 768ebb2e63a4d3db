// Replacing a file so that a crash or a failed write never leaves it half
// written: the new content goes to "{name}.tmp" beside it, is flushed to the
// disk, and only then renamed over the target.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace wisp {

// The temporary file used for `target`: "settings.json" -> "settings.json.tmp".
std::filesystem::path temporary_file_for(const std::filesystem::path& target);

// On failure the previous target is untouched (a ".tmp" file may stay behind and
// is overwritten next time); the message is the system's description of the
// error. The caller must keep two replacements of one file from running at once.
Status replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace wisp
