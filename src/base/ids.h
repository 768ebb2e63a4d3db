// Wall-clock time and the id form shared by takes and history entries.
#pragma once

#include <cstdint>
#include <string>

namespace wisp {

// Milliseconds since the Unix epoch (wall clock; only for ids, history and log lines).
std::int64_t unix_time_ms();

// "{unix ms}-{n}" where n is a process-wide counter, so two ids made in the same
// millisecond still differ.
std::string make_id(std::int64_t unix_ms);

}  // namespace wisp
