#include "arc/lzss.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/format.h"

namespace quorel {
namespace {

constexpr std::size_t kWindowMask = 4095;
constexpr std::size_t kWindowStart = 0xFEE;
constexpr std::size_t kMaxMatch = 18;
// A wrong size field must not force a huge allocation before anything decodes.
constexpr std::uint64_t kMaxReserve = 0x4000000;
// The most one input byte can give: a flag byte and eight 2-byte references
// make 144 bytes from 17, under 9 each.
constexpr std::uint64_t kMaxExpansion = 9;
// Room past the write position for one flag group (8 items of at most 18
// bytes), so items are written without per-byte bounds checks. The slack is
// cut off before returning.
constexpr std::size_t kSlack = 8 * kMaxMatch;

// The window is never materialised: every window cell holds the last output
// byte written to it (or zero before the first write), so a reference reads
// the output itself, `d` bytes back, where d is the distance from the write
// position back to the referenced cell (1..4096). Bytes before the start of
// the output are the zero-filled window. Reads stay below the write
// position, so the room the buffer grows into is only ever written.
template <class Buffer>
void decode_into(ByteView input, std::uint64_t limit, Buffer& out) {
  out.clear();
  if (limit == 0) return;
  std::size_t p = 0;
  try {
    const std::uint64_t cap = std::min<std::uint64_t>(limit, out.max_size() - kSlack - 1);
    // Never reserve more than the input can expand to; longer output grows.
    const std::uint64_t most = std::min<std::uint64_t>(input.size(), kMaxReserve) * kMaxExpansion;
    out.reserve(static_cast<std::size_t>(std::min({cap, most, kMaxReserve})) + kSlack);
    out.resize(std::min<std::size_t>(out.capacity(), 4096 + kSlack));
    std::uint8_t* o = out.data();
    const std::uint8_t* in = input.data();
    const std::size_t n = input.size();
    std::size_t ipos = 0;
    while (ipos < n && p < cap) {
      // One flag group.
      if (ipos + 1 >= n) break;  // a flag byte with nothing after it
      const unsigned flags = in[ipos++];
      if (p + kSlack > out.size()) {
        out.resize(std::max(p + kSlack, std::min<std::size_t>(out.size() * 2, cap + kSlack)));
        o = out.data();
      }
      // Eight literals with room to spare: one copy.
      if (flags == 0xFF && n - ipos >= 8 && cap - p >= 8) {
        std::memcpy(o + p, in + ipos, 8);
        ipos += 8;
        p += 8;
        continue;
      }
      for (int bit = 0; bit < 8 && ipos < n && p < cap; ++bit) {
        if (flags & (1u << bit)) {
          o[p++] = in[ipos++];
          continue;
        }
        if (n - ipos < 2) {  // a lone trailing byte is ignored
          ipos = n;
          break;
        }
        const std::size_t b0 = in[ipos];
        const std::size_t b1 = in[ipos + 1];
        ipos += 2;
        const std::size_t cell = b0 | ((b1 & 0xF0) << 4);
        const std::size_t len =
            static_cast<std::size_t>(std::min<std::uint64_t>((b1 & 0x0F) + 3, cap - p));
        const std::size_t write_cell = (kWindowStart + p) & kWindowMask;
        const std::size_t d = ((write_cell - cell - 1) & kWindowMask) + 1;
        if (d >= kMaxMatch && d <= p) {
          // No overlap with the bytes being written: one fixed-size copy into the slack.
          std::memcpy(o + p, o + p - d, kMaxMatch);
        } else {
          // Byte by byte, so an overlapping reference repeats what it just wrote;
          // cells never written read as zero.
          for (std::size_t i = 0; i < len; ++i) o[p + i] = p + i >= d ? o[p + i - d] : 0;
        }
        p += len;
      }
    }
  } catch (const std::bad_alloc&) {
    // Output that cannot be held ends the decode; the exact form reports the shortfall.
  }
  out.resize(p);
}

template <class Buffer>
Result<void, ArchiveError> decode_exact_into(ByteView input, std::uint64_t expected, Buffer& out) {
  decode_into(input, expected, out);
  if (out.size() != expected) {
    return Err(ArchiveError::lzss(
        format("decompressed length mismatch: expected {} bytes, got {}", expected, out.size())));
  }
  return {};
}

}  // namespace

void lzss_decode_into(ByteView input, std::uint64_t limit, Bytes& out) {
  decode_into(input, limit, out);
}

Bytes lzss_decode(ByteView input, std::uint64_t limit) {
  Bytes out;
  lzss_decode_into(input, limit, out);
  return out;
}

Result<void, ArchiveError> lzss_decode_exact_into(ByteView input, std::uint64_t expected,
                                                  Bytes& out) {
  return decode_exact_into(input, expected, out);
}

Result<Bytes, ArchiveError> lzss_decode_exact(ByteView input, std::uint64_t expected) {
  Bytes out;
  QUOREL_TRY_VOID(lzss_decode_exact_into(input, expected, out));
  return out;
}

}  // namespace quorel
