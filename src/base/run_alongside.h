// Short work (a key read, a spool write) that runs on a thread of its own while the caller
// goes on, to be waited for later. When no thread can be made, the work is done at once on
// the calling thread instead: slower, but it never fails where the same work done in line
// would have succeeded.
#pragma once

#include <exception>
#include <future>
#include <system_error>
#include <type_traits>

namespace wisp {

// The future of `work`; its destructor waits for the work, so whatever the work uses must
// outlive the future.
template <class Work>
std::future<std::invoke_result_t<Work&>> run_alongside(Work work) {
  using Value = std::invoke_result_t<Work&>;
  try {
    // Given a copy: `work` stays whole when the thread cannot be made.
    return std::async(std::launch::async, work);
  } catch (const std::system_error&) {
    std::promise<Value> done;
    try {
      if constexpr (std::is_void_v<Value>) {
        work();
        done.set_value();
      } else {
        done.set_value(work());
      }
    } catch (...) {
      done.set_exception(std::current_exception());
    }
    return done.get_future();
  }
}

}  // namespace wisp
