// Waiting in tests for something another thread brings about: polls in real time until the
// condition holds or the limit passes.
#pragma once

#include <chrono>
#include <thread>

namespace wisp::test {

template <class Condition>
bool eventually(Condition condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

}  // namespace wisp::test
