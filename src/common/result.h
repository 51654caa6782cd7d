// Errors are values: every fallible operation returns Result<T, E>, where E is
// the error type of its component (one per component, carrying fixed texts).
// std::expected needs C++23, so this is the small subset we use.
//
//   Result<int, ArchiveError> f() {
//     if (bad) return Err(ArchiveError::not_found(name));
//     return 42;
//   }
//   auto r = f();
//   if (!r) log(r.error().message());
//   QUOREL_TRY(value, f());            // propagate, else bind `value`
//   QUOREL_TRY_VOID(g());              // propagate a Result<void, E>
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace quorel {

template <class E>
struct Err {
  E error;
};
template <class E>
Err(E) -> Err<E>;

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result(const T& v) : v_(std::in_place_index<0>, v) {}
  Result(T&& v) : v_(std::in_place_index<0>, std::move(v)) {}
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                              !std::is_same_v<std::decay_t<U>, Result> &&
                                              !std::is_same_v<std::decay_t<U>, T>>>
  Result(U&& v) : v_(std::in_place_index<0>, std::forward<U>(v)) {}
  template <class F, class = std::enable_if_t<std::is_constructible_v<E, F&&>>>
  Result(Err<F> e) : v_(std::in_place_index<1>, std::move(e.error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }

  const E& error() const& { assert(!ok()); return std::get<1>(v_); }
  E&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? std::get<0>(v_) : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  // User-provided so `return {};` does not zero-fill the error slot first.
  Result() {}
  template <class F, class = std::enable_if_t<std::is_constructible_v<E, F&&>>>
  Result(Err<F> e) : e_(std::move(e.error)) {}

  bool ok() const { return !e_.has_value(); }
  explicit operator bool() const { return ok(); }
  void value() const { assert(ok()); }
  const E& error() const& { assert(!ok()); return *e_; }
  E&& error() && { assert(!ok()); return std::move(*e_); }

 private:
  std::optional<E> e_;
};

}  // namespace quorel

#define QUOREL_CONCAT_INNER(a, b) a##b
#define QUOREL_CONCAT(a, b) QUOREL_CONCAT_INNER(a, b)

// Evaluates `expr` (a Result); returns its error from the enclosing function,
// else declares `decl` (e.g. `auto x` or `const auto& x`) bound to the value.
#define QUOREL_TRY(decl, expr)                                        \
  auto QUOREL_CONCAT(quorel_try_, __LINE__) = (expr);                 \
  if (!QUOREL_CONCAT(quorel_try_, __LINE__))                          \
    return ::quorel::Err{std::move(QUOREL_CONCAT(quorel_try_, __LINE__)).error()}; \
  decl = std::move(QUOREL_CONCAT(quorel_try_, __LINE__)).value()

#define QUOREL_TRY_VOID(expr)                                         \
  do {                                                                \
    auto quorel_try_v = (expr);                                       \
    if (!quorel_try_v) return ::quorel::Err{std::move(quorel_try_v).error()}; \
  } while (0)
