// What the Linux files share around system calls: an owned file descriptor, and a failed
// call as the system's own sentence for its error number ("Is a directory").
#pragma once

#include "base/result.h"

namespace wisp {

// Owns a file descriptor and closes it on destruction; -1 is "none".
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  // Closes it now (when open), ignoring the result.
  void reset();
  // Closes it now and returns close()'s result, for a caller that must know a write landed.
  int close();
  // Where a call that hands out a descriptor (pipe2) may write it; the old one is closed.
  int* receive() {
    reset();
    return &fd_;
  }

 private:
  int fd_ = -1;
};

// A failure carrying the sentence for an errno value, or for the error number a POSIX call
// returns (posix_spawn).
Failure os_error(int code);

}  // namespace wisp
