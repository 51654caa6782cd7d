#include "common/fresh_pages.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quorel {

#if defined(__linux__)

namespace {

// Linux 5.14 and later; older kernels refuse it and the pages fault as usual.
#ifndef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = 23;
#else
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#endif

std::uintptr_t page_size() {
  static const std::uintptr_t size = [] {
    const long s = ::sysconf(_SC_PAGESIZE);
    return s > 0 ? static_cast<std::uintptr_t>(s) : std::uintptr_t{4096};
  }();
  return size;
}

// True when some page of the page-aligned range is not resident.
bool has_missing_page(std::uintptr_t begin, std::uintptr_t end, std::uintptr_t page) {
  constexpr std::size_t kBatch = 1024;  // pages per query
  unsigned char resident[kBatch];
  for (std::uintptr_t at = begin; at < end;) {
    const std::uintptr_t pages = std::min<std::uintptr_t>((end - at) / page, kBatch);
    if (::mincore(reinterpret_cast<void*>(at), pages * page, resident) != 0) return false;
    for (std::size_t i = 0; i < pages; ++i) {
      if ((resident[i] & 1u) == 0) return true;
    }
    at += pages * page;
  }
  return false;
}

}  // namespace

bool prefault_fresh_pages(void* p, std::size_t bytes) noexcept {
  if (p == nullptr || bytes < kPrefaultMinBytes) return false;
  const std::uintptr_t page = page_size();
  // Only the whole pages inside the buffer: a partial one at either end may
  // reach past the mapping the buffer lies in.
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t begin = (start + page - 1) & ~(page - 1);
  const std::uintptr_t end = (start + bytes) & ~(page - 1);
  if (end <= begin || !has_missing_page(begin, end, page)) return false;
  return ::madvise(reinterpret_cast<void*>(begin), end - begin, kPopulateWrite) == 0;
}

#else

bool prefault_fresh_pages(void*, std::size_t) noexcept { return false; }

#endif

}  // namespace quorel
