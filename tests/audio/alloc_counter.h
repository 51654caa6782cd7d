// Counts calls of the global operator new in this test program, to show that
// a code path allocates nothing.
#pragma once

#include <cstdint>

// ThreadSanitizer's runtime defines the global operator new itself, so under
// it nothing is counted and allocation_counting() is false.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUOREL_TEST_NO_ALLOC_COUNT 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QUOREL_TEST_NO_ALLOC_COUNT 1
#endif

namespace quorel::testing_audio {

#ifdef QUOREL_TEST_NO_ALLOC_COUNT
inline constexpr bool allocation_counting = false;
#else
inline constexpr bool allocation_counting = true;
#endif

std::uint64_t allocation_count();

}  // namespace quorel::testing_audio
