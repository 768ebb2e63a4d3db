/*
 * Returns getpid() widened to the shared 64-bit id type.
 */
#include <unistd.h>

#include "base/process_id.h"

namespace wisp {

std::uint64_t current_process_id() { return static_cast<std::uint64_t>(::getpid()); }

}  // namespace wisp
