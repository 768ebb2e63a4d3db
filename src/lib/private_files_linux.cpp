/*
 * POSIX private-file helpers: folders are made one path component at a time with mode 0700, and
 * appends open the file with O_APPEND and mode 0600, tightening an existing file that group or
 * others could read.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/private_files.h"

namespace wisp {

void create_private_folders(const std::filesystem::path& folder, std::error_code& error) {
  error.clear();
  std::filesystem::path prefix;
  for (const std::filesystem::path& part : folder) {
    prefix /= part;
    // An absolute path starts with a "/" part and a trailing slash gives an empty part; e.g.
    // /home/u/.wisp tries /home, /home/u, then /home/u/.wisp.
    if (part.empty() || part == "/") continue;
    if (::mkdir(prefix.c_str(), 0700) == 0 || errno == EEXIST) continue;
    error.assign(errno, std::generic_category());
    return;
  }
  // EEXIST is also returned for a file of that name, so the result is checked as a folder.
  if (!std::filesystem::is_directory(folder, error) && !error) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
}

void append_to_private_file(const std::filesystem::path& file, std::string_view bytes) {
  // O_APPEND makes each write land whole at the end, whichever thread or process writes.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0) ::fchmod(fd, info.st_mode & 0700);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A zero-byte write would loop forever, so it ends the append like an error.
    if (written <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  ::close(fd);
}

}  // namespace wisp
