// What the Win32 files share around system calls: an owned HANDLE, and a failed call as the
// system's own sentence for its error code.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

#include "base/result.h"
#include "base/win32_text.h"

namespace wisp {

// Closes a HANDLE unless it is one of the two "no handle" values: the null of OpenProcess
// and CreateEvent, the INVALID_HANDLE_VALUE of CreateFile. A UniqueHandle holding
// INVALID_HANDLE_VALUE still tests true, so check CreateFile's result against it.
struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// A failure carrying the system's sentence for a GetLastError() code.
inline Failure os_error(DWORD code) { return fail(system_error_text(code)); }

}  // namespace wisp
