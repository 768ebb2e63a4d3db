// The process-wide limit on pieces being encoded and transcribed at once. Workers beyond the
// limit wait their turn, first come first served as far as the scheduler allows.
#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace wisp {

inline constexpr int kChunkPermits = 2;

class ChunkPermits {
 public:
  explicit ChunkPermits(int count = kChunkPermits);
  // Blocks until a permit is free; false (and no permit taken) when `stop` is requested first.
  bool acquire(std::stop_token stop = {});
  void release();  // returns one and wakes one waiter

 private:
  std::mutex mutex_;
  std::condition_variable_any freed_;
  int available_;
};

}  // namespace wisp
