// The file names that count as the whisper.cpp program in the whisper folder tree,
// compared without regard to ASCII case. Windows knows only the release's ".exe"
// names; Linux also accepts them without the extension, as whisper.cpp builds there.
#pragma once

#include <span>
#include <string_view>

namespace wisp {

std::span<const std::string_view> whisper_executable_names();

// True when `file_name` is one of the names above in any letter case.
bool is_whisper_executable_name(std::string_view file_name);

}  // namespace wisp
