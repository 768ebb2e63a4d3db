// The two platform steps of replacing a file safely. Failure messages are the
// operating system's description of the error ("Is a directory").
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace wisp {

// Creates or truncates the file (readable by the user alone), writes the bytes,
// flushes them to the disk and closes it.
Status write_and_flush(const std::filesystem::path& file, std::string_view bytes);

// Renames `from` to `to`, replacing an existing file `to` in one step.
Status rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace wisp
