#include <windows.h>

#include <string>

#include "base/win32_text.h"
#include "offline/child_path.h"

namespace wisp {
namespace {

// Whether a narrow main() gets the text unchanged.
bool fits_ansi_code_page(const std::wstring& text) {
  // The UTF-8 code page (an opt-in of recent Windows) holds everything.
  if (GetACP() == CP_UTF8) return true;
  BOOL replaced = FALSE;
  const int size =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()),
                          nullptr, 0, nullptr, &replaced);
  return size > 0 && !replaced;
}

}  // namespace

std::string path_for_child(const std::filesystem::path& path) {
  const std::wstring& full = path.native();
  if (full.empty() || fits_ansi_code_page(full)) return wide_to_utf8(full);
  const DWORD needed = GetShortPathNameW(full.c_str(), nullptr, 0);
  if (needed == 0) return wide_to_utf8(full);
  std::wstring short_form(needed, L'\0');
  const DWORD length = GetShortPathNameW(full.c_str(), short_form.data(), needed);
  if (length == 0 || length >= needed) return wide_to_utf8(full);
  short_form.resize(length);
  // A volume without short names hands the long form back; nothing better exists then.
  return wide_to_utf8(fits_ansi_code_page(short_form) ? short_form : full);
}

}  // namespace wisp
