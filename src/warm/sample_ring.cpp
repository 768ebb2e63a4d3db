/*
 * Holds the newest samples in a fixed vector used circularly, with start_ at the oldest and size_
 * the count. push writes after the newest and moves start_ past what it overwrote, copy unrolls
 * the two runs in order, and set_capacity rebuilds through copy and push.
 */
#include "warm/sample_ring.h"

#include <algorithm>

namespace wisp {

void SampleRing::push(std::span<const float> samples) {
  const std::size_t capacity = storage_.size();
  if (capacity == 0) return;
  if (samples.size() >= capacity) {
    std::copy(samples.end() - static_cast<std::ptrdiff_t>(capacity), samples.end(),
              storage_.begin());
    start_ = 0;
    size_ = capacity;
    return;
  }
  // Write after the newest sample, wrapping once at most.
  std::size_t write = (start_ + size_) % capacity;
  const std::size_t first = std::min(samples.size(), capacity - write);
  std::copy(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(first),
            storage_.begin() + static_cast<std::ptrdiff_t>(write));
  std::copy(samples.begin() + static_cast<std::ptrdiff_t>(first), samples.end(), storage_.begin());
  const std::size_t total = size_ + samples.size();
  if (total > capacity) {
    // Worked: capacity 4, start 2, size 3, pushing 3 fills indices 1 to 3; total 6 exceeds 4 by 2,
    // so the oldest is now index 0.
    start_ = (start_ + total - capacity) % capacity;
    size_ = capacity;
  } else {
    size_ = total;
  }
}

void SampleRing::set_capacity(std::size_t capacity) {
  if (capacity == storage_.size()) return;
  std::vector<float> held = copy();
  storage_.assign(capacity, 0.0f);
  clear();
  // Pushing into the new storage keeps only the newest samples when shrinking, since push takes a
  // long span's tail.
  push(held);
}

std::vector<float> SampleRing::copy() const {
  std::vector<float> out;
  out.reserve(size_);
  const std::size_t capacity = storage_.size();
  // Capacity 4, start 3, size 3 copies index 3, then indices 0 and 1.
  const std::size_t first = std::min(size_, capacity - start_);
  out.insert(out.end(), storage_.begin() + static_cast<std::ptrdiff_t>(start_),
             storage_.begin() + static_cast<std::ptrdiff_t>(start_ + first));
  out.insert(out.end(), storage_.begin(),
             storage_.begin() + static_cast<std::ptrdiff_t>(size_ - first));
  return out;
}

}  // namespace wisp
