// Text at the Win32 boundary: the program keeps UTF-8, the system wants UTF-16.
// Used only by the *_win.cpp files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wisp {

std::wstring utf8_to_wide(std::string_view text);
std::string wide_to_utf8(std::wstring_view text);

// The system's sentence for an error code (FormatMessageW), without the trailing line
// break; "system error {code}" when the system has none.
std::string system_error_text(unsigned long code);

// An environment variable as the system holds it: none when unset. The C runtime's
// _wgetenv is no substitute in a program with a narrow main(), whose wide environment the
// runtime builds from the ANSI one, losing what the code page lacks.
std::optional<std::wstring> environment_variable(const wchar_t* name);

}  // namespace wisp
