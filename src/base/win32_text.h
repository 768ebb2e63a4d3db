// Text at the Win32 boundary: the program keeps UTF-8, the system wants UTF-16.
// Used only by the *_win.cpp files.
#pragma once

#include <string>
#include <string_view>

namespace wisp {

std::wstring utf8_to_wide(std::string_view text);
std::string wide_to_utf8(std::wstring_view text);

// The system's sentence for an error code (FormatMessageW), without the trailing line
// break; "system error {code}" when the system has none.
std::string system_error_text(unsigned long code);

}  // namespace wisp
