#include <mutex>

#include "base/system_calls_win.h"
#include "log/private_files.h"

namespace wisp {

void create_private_folders(const std::filesystem::path& folder, std::error_code& error) {
  error.clear();
  std::filesystem::create_directories(folder, error);
  if (!error && !std::filesystem::is_directory(folder, error) && !error) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
}

void make_private(const std::filesystem::path&, bool) {}

void append_to_private_file(const std::filesystem::path& file, std::string_view bytes) {
  // Append-only access makes each WriteFile land at the current end of the file;
  // the lock keeps this process's lines from interleaving even where that is not
  // honoured (network folders).
  static std::mutex append_mutex;
  const std::scoped_lock lock(append_mutex);
  const UniqueHandle handle(
      CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(handle.get(), bytes.data(), chunk, &written, nullptr) || written == 0) break;
    bytes.remove_prefix(written);
  }
}

}  // namespace wisp
