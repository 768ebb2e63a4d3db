// Sorts the focused program into an AppClass by its process name and window title.
#pragma once

#include <string>
#include <string_view>

#include "context/app_class.h"

namespace wisp {

// The short name a program is classified by, taken from its executable's path: the part
// after the last backslash or slash, ASCII-lower-cased, with every trailing ".exe" removed:
// "C:\Program Files\Code.EXE" -> "code", ".exe.exe" -> "".
std::string process_name_from_path(std::string_view path);

// `process_name` as made by process_name_from_path; `window_title` as the window shows
// it. Editors and terminals are verbatim, chat programs casual, mail and office
// programs (and web mail in a known browser) formal, the rest plain.
AppClass classify_app(std::string_view process_name, std::string_view window_title);

}  // namespace wisp
