// Large buffers that are about to be written in full: when their memory is
// fresh from the system (no page of it touched yet), every page would fault
// on its own at first write, and on some systems each fault costs as much as
// writing several pages. Asking the system to provide the pages in one call
// does the same work without the faults. Memory already in use (a reused
// heap block) is left alone, so a buffer made again every frame pays one
// residency query and nothing more.
#pragma once

#include <cstddef>

namespace quorel {

// Buffers below this size are not worth the system calls.
inline constexpr std::size_t kPrefaultMinBytes = std::size_t{256} << 10;

// Provides the pages of [p, p + bytes) at once when some of them are not
// resident yet and the buffer is at least kPrefaultMinBytes; the contents are
// unchanged. True when it asked and the system did it; false when there was
// nothing to do, or the system has no such call or refused it (the pages then
// fault one by one as usual).
bool prefault_fresh_pages(void* p, std::size_t bytes) noexcept;

}  // namespace quorel
