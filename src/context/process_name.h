// The short name a program is classified by, taken from its executable's path.
#pragma once

#include <string>
#include <string_view>

namespace wisp {

// The part after the last backslash or slash, ASCII-lower-cased, with every trailing
// ".exe" removed: "C:\Program Files\Code.EXE" -> "code", ".exe.exe" -> "".
std::string process_name_from_path(std::string_view path);

}  // namespace wisp
