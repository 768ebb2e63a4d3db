// The operating system's id of this process.
#pragma once

#include <cstdint>

namespace wisp {

std::uint64_t current_process_id();

}  // namespace wisp
