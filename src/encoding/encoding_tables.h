// Index tables of the multi-byte and single-byte decoders, generated into the
// *_tables.cpp files by tools/gen_encoding_tables.py. A 0 entry means the
// pointer has no code point (no index maps a pointer to U+0000).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorel::encoding_tables {

// jis0208: pointer -> code point (all in the BMP).
inline constexpr std::size_t kJis0208Size = 11280;
extern const std::uint16_t kJis0208[kJis0208Size];

// The Shift_JIS encoder's view of jis0208 (pointers 8272..8835 left out, the
// first pointer kept for a code point with several), sorted by code point.
inline constexpr std::size_t kSjisEncodeSize = 7326;
extern const std::uint16_t kSjisEncodeCodePoints[kSjisEncodeSize];
extern const std::uint16_t kSjisEncodePointers[kSjisEncodeSize];

// gb18030 two-byte index (all in the BMP) and the four-byte ranges, sorted by
// pointer.
inline constexpr std::size_t kGb18030Size = 23940;
extern const std::uint16_t kGb18030[kGb18030Size];
inline constexpr std::size_t kGb18030RangesSize = 207;
extern const std::uint32_t kGb18030RangePointers[kGb18030RangesSize];
extern const std::uint32_t kGb18030RangeCodePoints[kGb18030RangesSize];

// big5: the low 16 bits of each code point; a set bit in kBig5Plane2 puts the
// pointer's code point in plane 2 (U+2xxxx), the only other plane it uses.
inline constexpr std::size_t kBig5Size = 19782;
extern const std::uint16_t kBig5[kBig5Size];
extern const std::uint32_t kBig5Plane2[(kBig5Size + 31) / 32];

// euc-kr: pointer -> code point (all in the BMP).
inline constexpr std::size_t kEucKrSize = 23940;
extern const std::uint16_t kEucKr[kEucKrSize];

// windows-1251: bytes 0x80..0xFF.
extern const std::uint16_t kWindows1251[128];

}  // namespace quorel::encoding_tables
