// Sorts the focused program into an AppClass by its process name and window title.
#pragma once

#include <string_view>

#include "context/app_class.h"

namespace wisp {

// `process_name` as made by process_name_from_path; `window_title` as the window shows
// it. Editors and terminals are verbatim, chat programs casual, mail and office
// programs (and web mail in a known browser) formal, the rest plain.
AppClass classify_app(std::string_view process_name, std::string_view window_title);

}  // namespace wisp
