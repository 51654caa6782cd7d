#include "common/fresh_pages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/overwrite_buffer.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quorel {
namespace {

#if defined(__linux__)

// A private anonymous mapping none of whose pages has been touched.
class FreshMapping {
 public:
  explicit FreshMapping(std::size_t bytes) : bytes_(bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
  }
  ~FreshMapping() {
    if (data_) ::munmap(data_, bytes_);
  }
  FreshMapping(const FreshMapping&) = delete;
  FreshMapping& operator=(const FreshMapping&) = delete;
  std::uint8_t* data() const { return data_; }

  // How many of its pages are resident.
  std::size_t resident_pages() const {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> v((bytes_ + page - 1) / page);
    if (::mincore(data_, bytes_, v.data()) != 0) return 0;
    std::size_t n = 0;
    for (unsigned char c : v) n += c & 1u;
    return n;
  }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t bytes_ = 0;
};

// Whether the system really provides pages in one call. An emulator may
// accept the advice and do nothing, so the page must turn up resident.
bool system_populates() {
  FreshMapping probe(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
  return probe.data() != nullptr && probe.resident_pages() == 0 &&
         ::madvise(probe.data(), 1, 23 /* MADV_POPULATE_WRITE */) == 0 &&
         probe.resident_pages() == 1;
}

TEST(PrefaultFreshPages, ProvidesTheMissingPagesOfALargeBufferAndKeepsItsBytes) {
  if (!system_populates()) GTEST_SKIP() << "this kernel cannot provide pages in one call";
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t bytes = kPrefaultMinBytes + 7 * page;
  FreshMapping m(bytes);
  ASSERT_NE(m.data(), nullptr);
  // Part of it written already: those bytes stay, the rest reads as zero.
  std::memset(m.data(), 0x5A, 3 * page + 17);
  ASSERT_EQ(m.resident_pages(), 4u);
  // An unaligned start: the partial pages at the ends are left as they are.
  EXPECT_TRUE(prefault_fresh_pages(m.data() + 1, bytes - 1));
  EXPECT_EQ(m.resident_pages(), bytes / page);
  for (std::size_t i = 0; i < bytes; ++i) {
    ASSERT_EQ(m.data()[i], i < 3 * page + 17 ? 0x5A : 0) << i;
  }
  // Nothing missing any more: nothing to do.
  EXPECT_FALSE(prefault_fresh_pages(m.data(), bytes));
}

TEST(PrefaultFreshPages, LeavesSmallBuffersAndNullAlone) {
  FreshMapping m(kPrefaultMinBytes);
  ASSERT_NE(m.data(), nullptr);
  EXPECT_FALSE(prefault_fresh_pages(m.data(), kPrefaultMinBytes - 1));
  EXPECT_EQ(m.resident_pages(), 0u);
  EXPECT_FALSE(prefault_fresh_pages(nullptr, kPrefaultMinBytes * 2));
}

TEST(PrefaultFreshPages, LargeOverwriteBuffersArriveResident) {
  if (!system_populates()) GTEST_SKIP() << "this kernel cannot provide pages in one call";
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Large enough that the system allocator maps it afresh.
  OverwriteBytes big(std::size_t{8} << 20);
  std::vector<unsigned char> v(big.size() / page - 1);
  const auto first = (reinterpret_cast<std::uintptr_t>(big.data()) + page - 1) & ~(page - 1);
  ASSERT_EQ(::mincore(reinterpret_cast<void*>(first), v.size() * page, v.data()), 0);
  for (std::size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i] & 1u, 1u) << "page " << i;
}

#if defined(__GLIBC__)

// Resident pages among the whole pages of [p, p + bytes).
std::size_t resident_pages_in(const void* p, std::size_t bytes) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t begin = (at + page - 1) & ~(page - 1);
  const std::uintptr_t end = (at + bytes) & ~(page - 1);
  if (end <= begin) return 0;
  std::vector<unsigned char> v((end - begin) / page);
  if (::mincore(reinterpret_cast<void*>(begin), end - begin, v.data()) != 0) return 0;
  std::size_t n = 0;
  for (unsigned char c : v) n += c & 1u;
  return n;
}

// Only a buffer made to a size has its new pages provided: one grown by
// appending would otherwise have its spare capacity, up to as much again as
// it holds, made resident without ever being written.
TEST(PrefaultFreshPages, OnlyBuffersMadeToASizeAreProvided) {
  if (!system_populates()) GTEST_SKIP() << "this kernel cannot provide pages in one call";
  // A fixed threshold: every large block is a fresh mapping, never a reused one.
  if (::mallopt(M_MMAP_THRESHOLD, 128 * 1024) != 1) {
    GTEST_SKIP() << "the allocator in use takes no fixed threshold";
  }
  const std::size_t mb = std::size_t{1} << 20;

  OverwriteBytes grown;
  for (std::size_t i = 0; i < 4 * mb + 1; ++i) grown.push_back(static_cast<std::uint8_t>(i));
  ASSERT_GE(grown.capacity(), 6 * mb);
  EXPECT_EQ(resident_pages_in(grown.data() + grown.size() + 4096,
                              grown.capacity() - grown.size() - 4096),
            0u);

  OverwriteBytes sized(mb);
  sized.resize(6 * mb);  // beyond its capacity: new memory
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  EXPECT_EQ(resident_pages_in(sized.data() + mb, 5 * mb), 5 * mb / page - 1);
  sized.resize(13 * mb, 7);  // the filling form too
  EXPECT_EQ(sized[6 * mb], 7);
  EXPECT_EQ(sized[13 * mb - 1], 7);
}

#endif

#endif

}  // namespace
}  // namespace quorel
