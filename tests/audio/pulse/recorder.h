// Collects what an s16 record stream delivers and the errors it reports, for assertions from
// the test's thread. Must outlive the stream it is attached to.
#pragma once

#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_backend.h"

namespace wisp::test {

class Recorder {
 public:
  SampleCallback on_samples() {
    return [this](const void* data, std::size_t count) {
      const auto* samples = static_cast<const std::int16_t*>(data);
      std::lock_guard lock(mutex_);
      samples_.insert(samples_.end(), samples, samples + count);
      deliveries_.push_back(count);
    };
  }
  StreamErrorCallback on_error() {
    return [this](const std::string& error) {
      std::lock_guard lock(mutex_);
      errors_.push_back(error);
    };
  }
  std::vector<std::int16_t> samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
  }
  std::size_t sample_count() const {
    std::lock_guard lock(mutex_);
    return samples_.size();
  }
  // The sample count of every callback, in order.
  std::vector<std::size_t> deliveries() const {
    std::lock_guard lock(mutex_);
    return deliveries_;
  }
  std::vector<std::string> errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::int16_t> samples_;
  std::vector<std::size_t> deliveries_;
  std::vector<std::string> errors_;
};

// Root mean square of s16 samples on the -1..1 scale.
inline double rms(const std::int16_t* samples, std::size_t count) {
  if (count == 0) return 0.0;
  double sum = 0.0;
  for (std::size_t k = 0; k < count; ++k) {
    const double value = samples[k] / 32768.0;
    sum += value * value;
  }
  return std::sqrt(sum / static_cast<double>(count));
}

}  // namespace wisp::test
