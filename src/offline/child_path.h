// A path as an argument for a program we start. whisper.cpp reads its arguments through a
// narrow main(), which on Windows receives them converted to the ANSI code page: a folder
// named in another script (a user profile such as C:\Users\Дмитрий) would reach it garbled.
#pragma once

#include <filesystem>
#include <string>

namespace wisp {

// UTF-8 text of the path. On Windows, when the path has characters the ANSI code page
// lacks, its short (8.3) form is given instead where the volume has one; the path must
// exist for that.
std::string path_for_child(const std::filesystem::path& path);

}  // namespace wisp
