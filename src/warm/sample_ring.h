// The capture stream's one-second ring: the most recent samples, so that a take can start
// with the sound from just before the press. Fixed capacity, no allocation while it is fed.
// Not thread-safe on its own (the capture lock guards it).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace wisp {

class SampleRing {
 public:
  explicit SampleRing(std::size_t capacity) : storage_(capacity) {}

  // Appends the samples; the oldest are dropped beyond the capacity.
  void push(std::span<const float> samples);

  // Changes the capacity, keeping the newest samples that fit.
  void set_capacity(std::size_t capacity);

  void clear() {
    start_ = 0;
    size_ = 0;
  }

  // The held samples, oldest first.
  std::vector<float> copy() const;

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return storage_.size(); }

 private:
  std::vector<float> storage_;
  std::size_t start_ = 0;  // index of the oldest sample
  std::size_t size_ = 0;
};

}  // namespace wisp
