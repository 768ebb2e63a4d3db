#include <windows.h>

#include <string>

#include "base/thread_name.h"

#include "base/win32_text.h"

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

}  // namespace

void set_current_thread_name(std::string_view name) {
  const SetThreadDescriptionFunction describe = set_thread_description();
  if (describe == nullptr) return;
  const std::wstring wide = utf8_to_wide(name);
  describe(GetCurrentThread(), wide.c_str());
}

}  // namespace wisp
