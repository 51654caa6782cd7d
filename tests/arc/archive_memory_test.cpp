// The memory an opened index costs, measured with a global operator new that
// tracks the bytes alive in this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "arc/archive.h"
#include "fixtures/arc/arc_writer.h"

// ThreadSanitizer's runtime defines the global operator new itself.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUOREL_TEST_NO_ALLOC_TRACKING 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QUOREL_TEST_NO_ALLOC_TRACKING 1
#endif

#ifndef QUOREL_TEST_NO_ALLOC_TRACKING
namespace {
std::atomic<std::uint64_t> g_live{0};
std::atomic<std::uint64_t> g_peak{0};
// Each block carries its size in front, so delete knows what it frees.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* tracked_alloc(std::size_t n) {
  auto* p = static_cast<unsigned char*>(std::malloc(n + kHeader));
  if (p == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(p) = n;
  const std::uint64_t live = g_live.fetch_add(n, std::memory_order_relaxed) + n;
  std::uint64_t peak = g_peak.load(std::memory_order_relaxed);
  while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  return p + kHeader;
}

void tracked_free(void* q) noexcept {
  if (q == nullptr) return;
  auto* p = static_cast<unsigned char*>(q) - kHeader;
  g_live.fetch_sub(*reinterpret_cast<std::size_t*>(p), std::memory_order_relaxed);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return tracked_alloc(n); }
void* operator new[](std::size_t n) { return tracked_alloc(n); }
void operator delete(void* p) noexcept { tracked_free(p); }
void operator delete[](void* p) noexcept { tracked_free(p); }
void operator delete(void* p, std::size_t) noexcept { tracked_free(p); }
void operator delete[](void* p, std::size_t) noexcept { tracked_free(p); }
#endif

namespace quorel {
namespace {

// The densest index the variable layout allows, one-byte names, costs a few
// times its own size to hold, not the many times that an entry record plus a
// separate name allocation and two hash maps of it cost.
TEST(ArchiveMemoryTest, DenseVariableIndexStaysWithinAFewTimesItsSize) {
#ifdef QUOREL_TEST_NO_ALLOC_TRACKING
  GTEST_SKIP() << "allocations are not tracked under this sanitizer";
#else
  constexpr std::size_t kEntries = 200000;
  std::vector<fixtures::ArcFixtureEntry> entries;
  entries.reserve(kEntries);
  for (std::size_t i = 0; i < kEntries; ++i) {
    entries.push_back(fixtures::plain_entry(std::string(1, static_cast<char>('a' + i % 26)), {}));
  }
  Bytes file = fixtures::write_arc(ArchiveLayout::VarneVarlenBe, entries);
  entries = {};
  const std::uint64_t index_bytes = file.size();  // the data area is empty
  const std::uint64_t base = g_live.load();
  g_peak.store(base);
  auto arc = MountedArchive::open_bytes(std::move(file), false);
  ASSERT_TRUE(arc.ok()) << arc.error().message();
  ASSERT_EQ(arc->entries().size(), kEntries);
  EXPECT_NE(arc->find("B"), nullptr);
  const std::uint64_t peak = g_peak.load() - base;
  EXPECT_LE(peak, 5 * index_bytes) << "peak " << peak << " for an index of " << index_bytes;
#endif
}

}  // namespace
}  // namespace quorel
