// Unpacking the whisper.cpp release archive into the whisper folder.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace wisp {

// Extracts every entry of the zip archive held in `archive` into `target_folder`,
// keeping the relative paths and creating folders as needed.
//
// The whole archive is checked first and refused, with nothing written, when any entry
// could reach outside the folder (zip_entry_path.h) or is a link or another special
// file: such an archive is not a genuine release, and none of its programs should run.
//
// Each file is written under a temporary name beside its final one and renamed when
// complete, and the whisper.cpp programs come last, so a concurrent search of the folder
// never finds a half-written program or one whose libraries are not there yet. Files
// the archive marks executable, and the programs, are made executable. Fails with a
// short description for the log.
Status extract_archive(std::string_view archive, const std::filesystem::path& target_folder);

}  // namespace wisp
