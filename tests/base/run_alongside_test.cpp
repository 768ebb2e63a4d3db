// Work run beside the caller: on its own thread when one can be made, on the caller's when not.
#include "base/run_alongside.h"

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace wisp::test {
namespace {

TEST(RunAlongsideTest, TheWorkRunsOnAnotherThreadAndItsAnswerOrFailureComesBack) {
  const std::thread::id caller = std::this_thread::get_id();
  std::future<std::thread::id> ran_on = run_alongside([] { return std::this_thread::get_id(); });
  EXPECT_NE(ran_on.get(), caller);

  std::future<void> failing = run_alongside([] { throw std::runtime_error("disk full"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The process's mapped size in bytes, from /proc.
std::uint64_t mapped_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// Run in a child process whose address space has room for small allocations but none for a
// new thread's stack; 0 when the work was done at once on the calling thread.
int run_without_threads() {
  const std::uint64_t mapped = mapped_bytes();
  const rlimit limit{mapped + (2u << 20), RLIM_INFINITY};
  if (mapped == 0 || setrlimit(RLIMIT_AS, &limit) != 0) return 2;
  const std::thread::id caller = std::this_thread::get_id();
  bool done = false;
  std::future<std::thread::id> ran_on = run_alongside([&done] {
    done = true;
    return std::this_thread::get_id();
  });
  // Done before run_alongside returned, not when the answer was asked for.
  const bool at_once = done;
  std::future<void> failing = run_alongside([] { throw std::runtime_error("disk full"); });
  bool thrown = false;
  try {
    failing.get();
  } catch (const std::runtime_error&) {
    thrown = true;
  }
  return at_once && ran_on.get() == caller && thrown ? 0 : 1;
}

TEST(RunAlongsideTest, WhenNoThreadCanBeMadeTheWorkIsDoneAtOnceOnTheCaller) {
  // A fresh child: a forked one would reuse the stack a finished thread of this process left
  // cached, and need no new mapping.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(run_without_threads()), ::testing::ExitedWithCode(0), "");
}
#endif  // the sanitizers' own mappings need the address space this test takes away

}  // namespace
}  // namespace wisp::test
