#include <windows.h>

#include <string>

#include "base/thread_name.h"

namespace wisp {
namespace {

using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// SetThreadDescription exists from Windows 10 1607 on; looked up once so older
// systems simply keep unnamed threads.
SetThreadDescriptionFunction set_thread_description() {
  static const SetThreadDescriptionFunction function = [] {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return SetThreadDescriptionFunction{nullptr};
    FARPROC found = GetProcAddress(kernel, "SetThreadDescription");
    // Through void(*)() so the compiler accepts the change of function type.
    return reinterpret_cast<SetThreadDescriptionFunction>(reinterpret_cast<void (*)()>(found));
  }();
  return function;
}

std::wstring to_wide(std::string_view text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  }
  return wide;
}

}  // namespace

void set_current_thread_name(std::string_view name) {
  const SetThreadDescriptionFunction describe = set_thread_description();
  if (describe == nullptr) return;
  const std::wstring wide = to_wide(name);
  describe(GetCurrentThread(), wide.c_str());
}

}  // namespace wisp
