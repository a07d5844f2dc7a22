// A value, or the reason there is none: what every fallible boundary answers (the readers of outside
// data, the catalogue and v2 requests, storage, the host's downloads and image cache). Shaped like
// C++23 std::expected, which neither standard library we build with (GCC 12 in C++20 mode, the
// emscripten libc++) offers yet. Header only, with no dependency, so the host may use it too.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace lumenfall::core {

// The failure half of a Result, spelled at the return site: `return core::fail(reason);`.
template <typename E>
struct Failure {
  E error;
};

template <typename E>
Failure<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}
inline Failure<std::string> fail(const char* text) {
  return {std::string(text)};
}
inline Failure<std::string> fail(std::string_view text) {
  return {std::string(text)};
}

// Why a frame from a service was not taken: it was not JSON at all, or it matched no message it may be.
enum class ReadProblem { Unreadable, Unrecognised };

template <typename T>
inline constexpr bool kIsFailure = false;
template <typename E>
inline constexpr bool kIsFailure<Failure<E>> = true;

// Exactly one of a value and an error. The value and the error may have the same type: they are told
// apart by how the result was made, never by which type it holds.
template <typename T, typename E = std::string>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  // Anything the error type could also be made from is refused as a value (unless value and error have one
  // type): a text returned where a JSON value is expected must be spelled as the failure or as the value.
  template <typename U = T>
  requires(std::constructible_from<T, U&&> && !kIsFailure<std::remove_cvref_t<U>> &&
           !std::same_as<std::remove_cvref_t<U>, Result> &&
           (std::same_as<T, E> || std::same_as<std::remove_cvref_t<U>, T> || !std::constructible_from<E, U&&>))
      // NOLINTNEXTLINE(bugprone-forwarding-reference-overload): the constraint above leaves out Result itself.
      Result(U&& value)
      : state_(std::in_place_index<0>, std::forward<U>(value)) {}

  template <typename F>
  requires std::constructible_from<E, F&&> Result(Failure<F> failure)
      : state_(std::in_place_index<1>, std::move(failure.error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

  template <typename U>
  T valueOr(U&& fallback) const& {
    return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

  bool operator==(const Result&) const = default;

 private:
  std::variant<T, E> state_;
};

}  // namespace lumenfall::core
