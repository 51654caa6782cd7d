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

}  // namespace quorel
