/*
 * Tests Guarded<T>. A compile-time concept checks that the wrapped value cannot be reached without
 * the lock, and runtime tests check with, copy and set, and check that concurrent increments
 * through with are never lost.
 */
#include "base/guarded.h"

#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

namespace wisp {
namespace {

// The value has no way out but through the lock: no member, conversion or dereference
// reaches it.
template <typename T>
concept ReachableWithoutLock = requires(Guarded<T>& guarded) {
  // Each requires-clause is true when its expression compiles, so the disjunction is true if any
  // access route exists.
  guarded.value_;
}
|| requires(Guarded<T>& guarded) { *guarded; }
|| requires(Guarded<T>& guarded) { guarded.operator->(); }
|| std::is_convertible_v<Guarded<T>&, T&> || std::is_convertible_v<const Guarded<T>&, const T&>;
static_assert(!ReachableWithoutLock<int>);
static_assert(!ReachableWithoutLock<std::string>);

TEST(Guarded, WithGivesTheValueAndReturnsWhatTheFunctionReturns) {
  Guarded<std::vector<int>> numbers(std::vector<int>{1, 2});
  numbers.with([](std::vector<int>& list) { list.push_back(3); });
  EXPECT_EQ(numbers.with([](const std::vector<int>& list) { return list.size(); }), 3u);

  const Guarded<std::string> name(std::string("Wisp"));
  EXPECT_EQ(name.with([](const std::string& text) { return text.size(); }), 4u);
}

TEST(Guarded, CopyAndSetTakeTheLockToo) {
  Guarded<std::string> text;
  EXPECT_EQ(text.copy(), "");
  text.set("one");
  EXPECT_EQ(text.copy(), "one");
}

// Increments from several threads all land: each read-modify-write runs under the lock.
TEST(Guarded, ConcurrentUpdatesDoNotInterleave) {
  Guarded<long> counter(0);
  constexpr int kThreads = 4;
  constexpr int kIncrements = 20000;
  {
    // The jthreads join when the vector is destroyed at the end of this block, so every increment
    // is done before the check.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&counter] {
        for (int i = 0; i < kIncrements; ++i) counter.with([](long& value) { value += 1; });
      });
    }
  }
  // 4 threads × 20000 increments = 80000; a lost update would leave fewer.
  EXPECT_EQ(counter.copy(), static_cast<long>(kThreads) * kIncrements);
}

}  // namespace
}  // namespace wisp
