/*
 * Replaces the global operator new and delete for the whole test program so each allocation adds
 * one to an atomic counter, which allocation_count reports. Under ThreadSanitizer the replacement
 * is left out and the count is always 0.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#ifndef QUOREL_TEST_NO_ALLOC_COUNT
namespace {
std::atomic<std::uint64_t> g_allocations{0};

// A zero-byte request still asks malloc for one byte so that a distinct pointer comes back. A
// failed malloc throws std::bad_alloc. Relaxed ordering is used since only the running total is
// read.
void* counted_alloc(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
// Every delete form frees with free, to match the malloc in counted_alloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace quorel::testing_audio {
std::uint64_t allocation_count() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace quorel::testing_audio
#else
namespace quorel::testing_audio {
std::uint64_t allocation_count() { return 0; }
}  // namespace quorel::testing_audio
#endif
