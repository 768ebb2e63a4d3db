// Unpacking the whisper.cpp release archive into the whisper folder.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/result.h"

namespace wisp {

// What one extraction may write. The release holds a few dozen files of some tens of
// megabytes; the limits stop an archive that unpacks into far more (a "zip bomb") from
// filling the disk.
struct ExtractionLimits {
  std::uint64_t max_entries = 4096;
  std::uint64_t max_total_bytes = 512ull << 20;
};

// Extracts every entry of the zip archive in the file `archive_file` into `target_folder`,
// keeping the relative paths and creating folders as needed.
//
// The whole archive is checked first and refused, with nothing written, when any entry
// could reach outside the folder (zip_entry_path.h) or is a link or another special
// file, or when it holds more entries or more bytes than the limits allow: such an
// archive is not a genuine release, and none of its programs should run. The bytes
// actually unpacked are counted too, so sizes the archive misstates still stop there.
//
// Each file is written under a temporary name beside its final one and renamed when
// complete, and the whisper.cpp programs come last, so a concurrent search of the folder
// never finds a half-written program or one whose libraries are not there yet. Files
// the archive marks executable, and the programs, are made executable. Fails with a
// short description for the log.
Status extract_archive(const std::filesystem::path& archive_file,
                       const std::filesystem::path& target_folder,
                       const ExtractionLimits& limits = {});

}  // namespace wisp
