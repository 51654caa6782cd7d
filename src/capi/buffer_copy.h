// How every operation hands bytes to a buffer the app owns: all or nothing.
// A buffer that is missing or too small gets nothing written and the
// operation answers kBufferTooSmall; a text needs room for its terminating
// NUL, raw bytes need exactly their length. Sizes are counted in 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorel {

inline constexpr std::int32_t kBufferTooSmall = -2;

// Whether `out` can take `length` bytes and a NUL.
inline bool text_fits(const char* out, std::size_t capacity, std::size_t length) {
  return out != nullptr && capacity > length;
}

// Copies `text` and a NUL into `out` when they fit, every NUL byte of the
// text turned into a blank; false (nothing written) otherwise.
bool copy_text_out(std::string_view text, char* out, std::size_t capacity);

// Copies `size` bytes into `dst` when it can take them all.
bool copy_bytes_out(const void* bytes, std::uint64_t size, void* dst, std::size_t capacity);

// width x height x 4 in 64 bits.
inline std::uint64_t rgba_byte_count(std::uint64_t width, std::uint64_t height) {
  return width * height * 4;
}

}  // namespace quorel
