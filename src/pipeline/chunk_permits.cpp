#include "pipeline/chunk_permits.h"

namespace wisp {

ChunkPermits::ChunkPermits(int count) : available_(count) {}

void ChunkPermits::acquire() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [this] { return available_ > 0; });
  --available_;
}

void ChunkPermits::release() {
  {
    std::scoped_lock lock(mutex_);
    ++available_;
  }
  freed_.notify_one();
}

}  // namespace wisp
