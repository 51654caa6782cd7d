// The bounded reader under a stream of read requests taken from the input
// itself: sizes, start positions near the 64-bit end, and serialized values.
#include <cstddef>
#include <cstdint>

#include "vm/save.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const quorel::ByteView bytes(data, size);
  // The first byte picks the start: 0, or close to the end of the 64-bit range.
  const std::uint64_t start = (data[0] & 1) ? UINT64_MAX - (data[0] >> 1) : data[0] % size;
  quorel::ByteCursor c(bytes, start);
  std::size_t op = 1;
  for (int steps = 0; steps < 256 && op < size; ++steps, ++op) {
    const std::uint64_t before = c.position();
    bool ok = false;
    switch (data[op] % 5) {
      case 0:
        ok = c.read_u16().ok();
        break;
      case 1:
        ok = c.read_u32().ok();
        break;
      case 2:
        ok = c.read_i32().ok();
        break;
      case 3: {
        const std::uint64_t n = (data[op] & 0x80) ? UINT64_MAX - data[op] : data[op] >> 3;
        auto r = c.read_bytes(n);
        ok = r.ok();
        if (ok && r->size() != n) __builtin_trap();
        break;
      }
      case 4: {
        auto v = quorel::SerializedValue::read(c);
        if (!v.ok()) (void)v.error().message();
        continue;  // a value read consumes as it goes
      }
    }
    if (!ok && c.position() != before) __builtin_trap();
    if (c.position() < before) __builtin_trap();
  }
  return 0;
}
