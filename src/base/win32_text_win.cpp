/*
 * Converts text between the program's UTF-8 and the UTF-16 that Win32 takes, turns an error code
 * into the system's message, and reads environment variables. Each conversion calls the system
 * twice: first with no buffer to learn the size, then to fill a string of exactly that size.
 */
#include "base/win32_text.h"

#include <windows.h>

#include <memory>

namespace wisp {

std::wstring utf8_to_wide(std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  // A size of zero means the system could not convert the text, so the result is empty rather than
  // garbage.
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
  return wide;
}

std::string wide_to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), size, nullptr, nullptr);
  }
  return utf8;
}

std::string system_error_text(unsigned long code) {
  wchar_t* raw = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates `raw`; the unique_ptr hands it to
  // LocalFree on every return, and does nothing when the call failed and `raw` stayed null.
  const std::unique_ptr<wchar_t, decltype(&LocalFree)> buffer(raw, &LocalFree);
  std::wstring_view text(buffer.get(), buffer ? length : 0);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  if (text.empty()) return "system error " + std::to_string(code);
  return wide_to_utf8(text);
}

std::optional<std::wstring> environment_variable(const wchar_t* name) {
  std::wstring value(256, L'\0');
  for (;;) {
    // GetEnvironmentVariableW returns 0 both for an unset variable and for one set to an empty
    // value; clearing the last error first is what tells the two apart.
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    // Too small: the length asked for counts the terminator.
    if (length >= value.size()) {
      // E.g. a 300-character value and a 256-slot buffer return 301. Resizing to 301 makes room
      // for the terminator, and the next call returns 300.
      value.resize(length);
      continue;
    }
    value.resize(length);
    return value;
  }
}

}  // namespace wisp
