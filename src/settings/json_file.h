// Reading the text of a JSON file that may have been saved by another editor,
// with a UTF-8 byte order mark or as UTF-16.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace wisp {

// The file's text as UTF-8: a UTF-8 byte order mark is dropped, a UTF-16 (little
// or big endian) file with its mark is decoded (invalid units become U+FFFD).
// Fails with the reason when the file is missing or cannot be read.
Result<std::string> read_json_file_text(const std::filesystem::path& file);

// The text handling alone, for bytes already read.
std::string json_text_from_bytes(std::string_view bytes);

}  // namespace wisp
