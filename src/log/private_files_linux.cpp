/*
 * Linux file privacy: folders are created component by component with mode 0700, make_private
 * strips group and other bits from regular files and folders without following links, and appends
 * use an O_APPEND descriptor opened 0600. Existing entries are tightened, never loosened; only
 * create_private_folders reports failure.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/system_calls_linux.h"
#include "log/private_files.h"

namespace wisp {

void create_private_folders(const std::filesystem::path& folder, std::error_code& error) {
  error.clear();
  std::filesystem::path prefix;
  for (const std::filesystem::path& part : folder) {
    prefix /= part;
    if (part.empty() || part == "/") continue;
    if (::mkdir(prefix.c_str(), 0700) == 0 || errno == EEXIST) continue;
    error.assign(errno, std::generic_category());
    return;
  }
  // mkdir's EEXIST also covers a file standing in the way, so this final check catches that case.
  if (!std::filesystem::is_directory(folder, error) && !error) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
}

namespace {

void make_private_entry(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return;
  // lstat describes a link itself, so links, devices, sockets and pipes are left alone.
  if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) return;
  // The mask 07700 keeps the owner bits plus setuid, setgid and sticky; e.g. 0755 becomes 0700 and
  // 0600 is untouched.
  if ((info.st_mode & 077) != 0) ::chmod(path.c_str(), info.st_mode & 07700);
}

}  // namespace

void make_private(const std::filesystem::path& path, bool recursive) {
  make_private_entry(path);
  if (!recursive) return;
  std::error_code error;
  // Links to folders are not followed, so nothing outside `path` is changed.
  std::filesystem::recursive_directory_iterator it(
      path, std::filesystem::directory_options::skip_permission_denied, error);
  // Iteration ends at the first error; folders that cannot be opened for lack of permission are
  // skipped instead.
  for (const std::filesystem::recursive_directory_iterator end; !error && it != end;
       it.increment(error)) {
    make_private_entry(it->path());
  }
}

void append_to_private_file(const std::filesystem::path& file, std::string_view bytes) {
  // O_APPEND makes each write land whole at the end, whichever thread or process writes.
  const FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.open()) return;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && (info.st_mode & 077) != 0) {
    ::fchmod(fd.get(), info.st_mode & 0700);
  }
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace wisp
