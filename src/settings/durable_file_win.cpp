/*
 * The Windows versions write with CreateFileW using CREATE_ALWAYS and no sharing, loop over
 * WriteFile, flush with FlushFileBuffers and close explicitly. The rename uses MoveFileExW with
 * replace and write-through.
 */
#include "base/system_calls_win.h"
#include "settings/durable_file.h"

namespace wisp {

Status write_and_flush(const std::filesystem::path& file, std::string_view bytes) {
  UniqueHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE) return os_error(GetLastError());
  while (!bytes.empty()) {
    // WriteFile takes a DWORD count, so each call writes at most 1 GiB; a 3 GiB buffer takes three
    // calls.
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(handle.get(), bytes.data(), chunk, &written, nullptr)) {
      return os_error(GetLastError());
    }
    bytes.remove_prefix(written);
  }
  if (!FlushFileBuffers(handle.get())) return os_error(GetLastError());
  // The handle is released before CloseHandle, so a close failure is reported and the handle is
  // not closed a second time.
  if (!CloseHandle(handle.release())) return os_error(GetLastError());
  return {};
}

Status rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return os_error(GetLastError());
  }
  return {};
}

}  // namespace wisp
