#include <pthread.h>

#include <string>

#include "base/thread_name.h"

namespace wisp {

void set_current_thread_name(std::string_view name) {
  // The kernel refuses names longer than 15 bytes instead of cutting them.
  constexpr std::size_t kMaxLength = 15;
  const std::string kept(name.substr(0, kMaxLength));
  pthread_setname_np(pthread_self(), kept.c_str());
}

}  // namespace wisp
