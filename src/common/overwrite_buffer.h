// Buffers whose owner writes every element before reading it: decoded
// pictures, work canvases, unpacked payloads. Growing one (the size
// constructor, resize) leaves the new elements unset instead of zeroing them
// first; the forms that take a value (vector(n, v), resize(n, v), assign)
// still fill, so a buffer that must start cleared says so where it is made.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/fresh_pages.h"

namespace quorel {

namespace overwrite_fill {

// The byte every fresh allocation of an OverwriteAllocator is filled with, or
// -1 (the default) to leave it as the system allocator gives it. Tests set a
// pattern and compare results made under two patterns: any difference is an
// unset byte that reached the result.
inline std::atomic<int> pattern{-1};

inline void set_pattern(int byte) { pattern.store(byte, std::memory_order_relaxed); }

// Sets a pattern for the lifetime of the object, then turns it off again.
class ScopedPattern {
 public:
  explicit ScopedPattern(int byte) { set_pattern(byte); }
  ~ScopedPattern() { set_pattern(-1); }
  ScopedPattern(const ScopedPattern&) = delete;
  ScopedPattern& operator=(const ScopedPattern&) = delete;
};

}  // namespace overwrite_fill

// std::allocator, except that an element made without a value is
// default-initialised (for bytes: left unset) rather than value-initialised.
template <class T>
struct OverwriteAllocator {
  using value_type = T;
  static_assert(std::is_trivially_destructible_v<T>);

  OverwriteAllocator() noexcept = default;
  template <class U>
  OverwriteAllocator(const OverwriteAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    T* p = std::allocator<T>().allocate(n);
    if (const int fill = overwrite_fill::pattern.load(std::memory_order_relaxed); fill >= 0) {
      std::memset(static_cast<void*>(p), fill, n * sizeof(T));
    }
    return p;
  }
  void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }

  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const OverwriteAllocator<U>&) const noexcept {
    return true;
  }
};

// The vector over that allocator. Whole copies and growth are one memcpy: the
// library copies and moves element by element through a custom allocator.
template <class T>
class OverwriteVector : public std::vector<T, OverwriteAllocator<T>> {
  using Base = std::vector<T, OverwriteAllocator<T>>;
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  using size_type = typename Base::size_type;
  using Base::Base;
  OverwriteVector() = default;
  // `n` elements left unset.
  explicit OverwriteVector(size_type n) { resize(n); }
  OverwriteVector(size_type n, const T& value) { resize(n, value); }
  OverwriteVector(const OverwriteVector& o) : Base() { copy_from(o.data(), o.size()); }
  OverwriteVector(OverwriteVector&&) noexcept = default;
  OverwriteVector& operator=(const OverwriteVector& o) {
    if (this != &o) copy_from(o.data(), o.size());
    return *this;
  }
  OverwriteVector& operator=(OverwriteVector&&) noexcept = default;
  ~OverwriteVector() = default;

  // Growing by a size is the one way a buffer is made to be written in full,
  // so only here are the pages the new elements lie on provided at once.
  // Growth by appending keeps the usual faults: its spare capacity may never
  // be written.
  void resize(size_type n) {
    provide_for(n);
    Base::resize(n);
  }
  void resize(size_type n, const T& value) {
    const T v = value;  // it may lie in the storage about to move
    provide_for(n);
    Base::resize(n, v);
  }

  // Growth moves the elements with one memcpy: the library moves them one by
  // one through a custom allocator.
  void reserve(size_type n) {
    if (n > Base::capacity()) move_to(n);
  }
  void push_back(const T& value) {
    const T v = value;  // it may lie in the storage about to move
    make_room(Base::size() + 1);
    Base::push_back(v);
  }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    push_back(T(std::forward<Args>(args)...));
    return Base::back();
  }

  // A copy of `n` elements at `p` (which must not lie inside this buffer).
  static OverwriteVector copy_of(const T* p, std::size_t n) {
    OverwriteVector v;
    v.copy_from(p, n);
    return v;
  }

 private:
  // Room for `n` elements, growing by the step std::vector itself takes so
  // that repeated small growth stays amortised. True when it took new memory.
  bool make_room(size_type n) {
    if (n <= Base::capacity()) return false;
    move_to(std::max(n, 2 * Base::size()));
    return true;
  }

  // Room for `n` elements; when that takes new memory, provides the pages from
  // the current end to the n-th element. Memory already held is left alone (it
  // is mostly reused, and the check is not free).
  void provide_for(size_type n) {
    const size_type old = Base::size();
    if (make_room(n)) (void)prefault_fresh_pages(Base::data() + old, (n - old) * sizeof(T));
  }

  // New storage for `capacity` elements, the current ones copied over whole.
  void move_to(size_type capacity) {
    Base fresh;
    fresh.reserve(capacity);         // empty: nothing is moved
    fresh.resize(Base::size());      // within capacity: the elements stay unset
    if (!Base::empty()) {
      std::memcpy(static_cast<void*>(fresh.data()), Base::data(), Base::size() * sizeof(T));
    }
    Base::swap(fresh);
  }

  void copy_from(const T* p, std::size_t n) {
    Base::clear();
    resize(n);
    if (n != 0) std::memcpy(static_cast<void*>(Base::data()), p, n * sizeof(T));
  }
};
using OverwriteBytes = OverwriteVector<std::uint8_t>;

// Element-wise comparison with a plain vector (found by argument-dependent
// lookup through the allocator).
template <class T>
bool operator==(const OverwriteVector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace quorel
