/*
 * Returns the Win32 process id widened to the 64-bit id type.
 */
#include <windows.h>

#include "base/process_id.h"

namespace wisp {

std::uint64_t current_process_id() { return GetCurrentProcessId(); }

}  // namespace wisp
