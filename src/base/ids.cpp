/*
 * Gives wall-clock milliseconds and ids that pair them with a process-wide counter.
 */
#include "base/ids.h"

#include <atomic>
#include <chrono>

#include <fmt/format.h>

namespace wisp {

std::int64_t unix_time_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string make_id(std::int64_t unix_ms) {
  static std::atomic<std::uint64_t> counter{0};
  // Relaxed order suffices, because each fetch_add still returns a distinct number.
  return fmt::format("{}-{}", unix_ms, counter.fetch_add(1, std::memory_order_relaxed));
}

}  // namespace wisp
