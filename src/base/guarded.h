// A value with the mutex that guards it: the value is reachable only through with(), which
// holds the lock while the given function runs, so reading or writing it without its lock
// does not compile.
//
//   Guarded<Settings> settings;
//   const bool enabled = settings.with([](const Settings& s) { return s.history_enabled; });
//
// The function must not wait, call the network, emit an event or call into an audio library,
// and must not let a reference to the value escape the call. Guarded locks are taken one at a
// time unless the owner names a nesting (AppState does).
#pragma once

#include <mutex>
#include <type_traits>
#include <utility>

namespace wisp {

template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Runs `use(T&)` under the lock and returns what it returns.
  template <typename Use>
  std::invoke_result_t<Use, T&> with(Use&& use) {
    std::lock_guard lock(mutex_);
    return std::forward<Use>(use)(value_);
  }

  template <typename Use>
  std::invoke_result_t<Use, const T&> with(Use&& use) const {
    std::lock_guard lock(mutex_);
    return std::forward<Use>(use)(static_cast<const T&>(value_));
  }

  // A copy of the value, taken under the lock.
  T copy() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  // Replaces the value under the lock.
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace wisp
