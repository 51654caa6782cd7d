// Row kernels shared by the AKB and RMT readers. Both formats store pixels as
// B, G, R(, A) with each byte predicted from a neighbour (modulo 256). The
// prediction works per byte lane, so the exchange to R, G, B, A can be done
// as the bytes are placed, in the same pass as the prediction; the kernels
// work in place (dst == src) as well.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorel::delta_rows {

static_assert(std::endian::native == std::endian::little,
              "pixel words are assembled in little-endian order");

// Sixteen bytes at a time through the compilers' generic vector types, which
// map to SSE2 on x86-64 and NEON on arm64.
using U8x16 = std::uint8_t __attribute__((vector_size(16)));
using U32x4 = std::uint32_t __attribute__((vector_size(16)));

inline std::uint32_t load_u32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void store_u32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// B, G, R, A in a little-endian word becomes R, G, B, A.
inline std::uint32_t swap_rb(std::uint32_t v) {
  return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
}

inline U32x4 swap_rb(U32x4 v) {
  return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
}

// Byte-wise addition of two words, each byte modulo 256.
inline std::uint32_t add_bytes(std::uint32_t a, std::uint32_t b) {
  return ((a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu)) ^ ((a ^ b) & 0x80808080u);
}

// A 3-byte pixel B, G, R as the word R, G, B, 0.
inline std::uint32_t rgb_word(const std::uint8_t* s) {
  return static_cast<std::uint32_t>(s[2]) | (static_cast<std::uint32_t>(s[1]) << 8) |
         (static_cast<std::uint32_t>(s[0]) << 16);
}

// The row where prediction starts: each pixel adds the one to its left.
inline void first_row4(std::uint8_t* dst, const std::uint8_t* src, std::size_t pixels) {
  std::uint32_t acc = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    acc = add_bytes(acc, swap_rb(load_u32(src + 4 * i)));
    store_u32(dst + 4 * i, acc);
  }
}

// A later row: every byte adds the same byte of the finished row `prev`
// (which must not overlap `dst`).
inline void next_row4(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
                      std::size_t pixels) {
  std::size_t i = 0;
  for (; i + 4 <= pixels; i += 4) {
    U32x4 s;
    U8x16 p;
    std::memcpy(&s, src + 4 * i, 16);
    std::memcpy(&p, prev + 4 * i, 16);
    const U8x16 d = std::bit_cast<U8x16>(swap_rb(s)) + p;
    std::memcpy(dst + 4 * i, &d, 16);
  }
  for (; i < pixels; ++i) {
    store_u32(dst + 4 * i, add_bytes(swap_rb(load_u32(src + 4 * i)), load_u32(prev + 4 * i)));
  }
}

inline std::uint64_t load_u64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Rows of 3-byte pixels are finished as 4-byte rows in the same buffer,
// from the last row to the first: finished row k lies at or past where its
// stored bytes begin (4wk >= 3wk), and within a row the pixels go from last
// to first, so every stored byte is read before a finished pixel covers it.

// The row where prediction starts (the last stored row), finished where it
// lies: each pixel adds the one to its left, and gets `alpha`.
inline void first_row3_in_place(std::uint8_t* dst, const std::uint8_t* src, std::size_t pixels,
                                std::uint8_t alpha) {
  for (std::size_t i = pixels; i-- > 0;) store_u32(dst + 4 * i, rgb_word(src + 3 * i));
  const std::uint32_t a = static_cast<std::uint32_t>(alpha) << 24;
  std::uint32_t acc = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    acc = add_bytes(acc, load_u32(dst + 4 * i)) & 0x00FFFFFFu;
    store_u32(dst + 4 * i, acc | a);
  }
}

inline void next3_pixel(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
                        std::uint32_t a) {
  const std::uint32_t sum = add_bytes(rgb_word(src), load_u32(prev));
  store_u32(dst, (sum & 0x00FFFFFFu) | a);
}

// Pixels [0, 4 * groups) of a later row, last group first, four pixels from
// twelve bytes with one byte shuffle. The 16-byte loads reach up to four
// bytes past the twelve, which the caller's buffer holds; those bytes are
// not used.
[[gnu::always_inline]] inline void next3_groups_shuffled(std::uint8_t* dst, const std::uint8_t* src,
                                                         const std::uint8_t* prev,
                                                         std::size_t groups, std::uint8_t alpha) {
  const U8x16 colour_lanes = {255, 255, 255, 0, 255, 255, 255, 0,
                              255, 255, 255, 0, 255, 255, 255, 0};
  const U8x16 alpha_lanes = {0, 0, 0, alpha, 0, 0, 0, alpha, 0, 0, 0, alpha, 0, 0, 0, alpha};
  for (std::size_t g = groups; g-- > 0;) {
    const std::size_t i = 4 * g;
    U8x16 s;
    U8x16 p;
    std::memcpy(&s, src + 3 * i, 16);
    std::memcpy(&p, prev + 4 * i, 16);
    const U8x16 rgb =
        __builtin_shufflevector(s, s, 2, 1, 0, 0, 5, 4, 3, 0, 8, 7, 6, 0, 11, 10, 9, 0);
    const U8x16 d = ((rgb + p) & colour_lanes) | alpha_lanes;
    std::memcpy(dst + 4 * i, &d, 16);
  }
}

// The same without a byte shuffle: two pixels per 64-bit word.
inline void next3_groups_words(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
                               std::size_t groups, std::uint8_t alpha) {
  const std::uint32_t a = static_cast<std::uint32_t>(alpha) << 24;
  const std::uint64_t a2 = (static_cast<std::uint64_t>(a) << 32) | a;
  for (std::size_t i = 4 * groups; i > 0;) {
    i -= 2;
    const std::uint64_t v = load_u64(src + 3 * i);
    const std::uint64_t bgr = (v & 0xFFFFFFu) | ((v << 8) & 0x00FFFFFF00000000u);
    const std::uint64_t rgb = (bgr & 0x0000FF000000FF00u) | ((bgr >> 16) & 0x000000FF000000FFu) |
                              ((bgr & 0x000000FF000000FFu) << 16);
    const std::uint64_t p = load_u64(prev + 4 * i);
    const std::uint64_t sum = ((rgb & 0x7F7F7F7F7F7F7F7Fu) + (p & 0x7F7F7F7F7F7F7F7Fu)) ^
                              ((rgb ^ p) & 0x8080808080808080u);
    const std::uint64_t d = (sum & 0x00FFFFFF00FFFFFFu) | a2;
    std::memcpy(dst + 4 * i, &d, 8);
  }
}

#if defined(__ARM_NEON) || defined(__SSSE3__)
inline void next3_groups(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
                         std::size_t groups, std::uint8_t alpha) {
  next3_groups_shuffled(dst, src, prev, groups, alpha);
}
#elif defined(__x86_64__) && defined(__GNUC__)
// The byte shuffle needs SSSE3, which the baseline x86-64 build does not
// enable: a copy compiled for it is taken when the processor has it.
[[gnu::target("ssse3")]] inline void next3_groups_ssse3(std::uint8_t* dst, const std::uint8_t* src,
                                                        const std::uint8_t* prev,
                                                        std::size_t groups, std::uint8_t alpha) {
  next3_groups_shuffled(dst, src, prev, groups, alpha);
}

inline bool have_ssse3() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}

inline void next3_groups(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
                         std::size_t groups, std::uint8_t alpha) {
  if (have_ssse3()) {
    next3_groups_ssse3(dst, src, prev, groups, alpha);
  } else {
    next3_groups_words(dst, src, prev, groups, alpha);
  }
}
#else
inline void next3_groups(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
                         std::size_t groups, std::uint8_t alpha) {
  next3_groups_words(dst, src, prev, groups, alpha);
}
#endif

// A later row of 3-byte pixels finished where it lies: every byte adds the
// same byte of the finished row `prev` (below it in the buffer), every
// pixel gets `alpha`.
inline void next_row3_in_place(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* prev,
                               std::size_t pixels, std::uint8_t alpha) {
  const std::uint32_t a = static_cast<std::uint32_t>(alpha) << 24;
  const std::size_t groups = pixels / 4;
  for (std::size_t i = pixels; i-- > 4 * groups;)
    next3_pixel(dst + 4 * i, src + 3 * i, prev + 4 * i, a);
  next3_groups(dst, src, prev, groups, alpha);
}

// Turns the picture upside down in place.
inline void reverse_rows(std::uint8_t* data, std::size_t stride, std::size_t rows) {
  std::uint8_t chunk[4096];
  for (std::size_t i = 0; i < rows / 2; ++i) {
    std::uint8_t* a = data + i * stride;
    std::uint8_t* b = data + (rows - 1 - i) * stride;
    for (std::size_t at = 0; at < stride; at += sizeof chunk) {
      const std::size_t n = stride - at < sizeof chunk ? stride - at : sizeof chunk;
      std::memcpy(chunk, a + at, n);
      std::memcpy(a + at, b + at, n);
      std::memcpy(b + at, chunk, n);
    }
  }
}

}  // namespace quorel::delta_rows
