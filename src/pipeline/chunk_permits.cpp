/*
 * A counting semaphore built from a mutex and a condition variable that a stop token can
 * interrupt.
 */
#include "pipeline/chunk_permits.h"

namespace wisp {

ChunkPermits::ChunkPermits(int count) : available_(count) {}

bool ChunkPermits::acquire(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // This wait overload returns the predicate's value, so false means the stop came before a permit
  // was free.
  if (!freed_.wait(lock, stop, [this] { return available_ > 0; })) return false;
  --available_;
  return true;
}

void ChunkPermits::release() {
  {
    std::scoped_lock lock(mutex_);
    ++available_;
  }
  freed_.notify_one();
}

}  // namespace wisp
