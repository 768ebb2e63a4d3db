/*
 * Closes an owned descriptor, silently or returning close()'s result, and turns an error number
 * into a failure carrying its sentence.
 */
#include "base/system_calls_linux.h"

#include <unistd.h>

#include <system_error>

namespace wisp {

void FileDescriptor::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int FileDescriptor::close() {
  const int result = ::close(fd_);
  fd_ = -1;
  return result;
}

Failure os_error(int code) { return fail(std::generic_category().message(code)); }

}  // namespace wisp
