// A value or a failure. Failures the user may see travel as values carrying their exact
// sentence, never as exceptions across threads.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace wisp {

// The failure side of a Result, in a type of its own so that a Result whose value and failure
// have the same type (a text and a message) still knows which one it holds.
template <class E>
struct Failed {
  E error;
};

// A user-facing failure message.
using Failure = Failed<std::string>;

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

// Anything but a message: texts go to the overload above.
template <class E>
concept FailureDetail = !std::is_convertible_v<E, std::string>;

// A failure that carries more than a message (a kind to act on, say).
template <FailureDetail E>
Failed<E> fail(E error) {
  return Failed<E>{std::move(error)};
}

// The value of an operation, or its failure: a message unless the caller needs more to decide
// what to do next.
template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failed<E> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

// Success or a failure message, for operations without a value.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Failure failure) : failed_(true), message_(std::move(failure.error)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return message_; }

 private:
  bool failed_ = false;
  std::string message_;
};

}  // namespace wisp
