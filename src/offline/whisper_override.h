// WISP_WHISPER_BIN: the user's own whisper.cpp executable. Read on every call.
#pragma once

#include <filesystem>
#include <optional>

namespace wisp {

// The variable's value as a path; none when it is unset or empty.
std::optional<std::filesystem::path> whisper_bin_override();

}  // namespace wisp
