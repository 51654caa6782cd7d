// The LZSS of the game formats: a 4096-byte window that starts zeroed with
// the write position at 0xFEE, flag bits read low bit first (1 = literal), and
// references holding an absolute 12-bit window position and a 4-bit length + 3.
#pragma once

#include <cstdint>

#include "arc/arc_error.h"
#include "common/bytes.h"
#include "common/result.h"

namespace quorel {

// Decodes until the input or `limit` output bytes run out. Never fails:
// truncated input simply gives shorter output.
Bytes lzss_decode(ByteView input, std::uint64_t limit);

// As lzss_decode, but the output must be exactly `expected` bytes long.
Result<Bytes, ArchiveError> lzss_decode_exact(ByteView input, std::uint64_t expected);

// The same into `out` (emptied first), keeping the capacity it has: a
// caller that reserved room for more than the output works on in place.
// Every output byte is written before it is read, so the room the buffer
// grows into is never cleared first.
void lzss_decode_into(ByteView input, std::uint64_t limit, Bytes& out);
Result<void, ArchiveError> lzss_decode_exact_into(ByteView input, std::uint64_t expected,
                                                  Bytes& out);

// No input of n bytes unpacks to more than this: a reference (2 bytes)
// gives at most 18.
constexpr std::uint64_t lzss_output_bound(std::uint64_t input_bytes) { return 9 * input_bytes; }

}  // namespace quorel
