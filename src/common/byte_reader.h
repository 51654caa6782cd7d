// Fixed-width integers in either byte order, read from bytes that came from
// outside (files, archive entries, saves). Every read checks its range.
#pragma once

#include <cstdint>
#include <optional>

#include "common/bytes.h"

namespace quorel {

// True when `n` bytes at `at` lie inside `b`, for any `at` and `n`.
constexpr bool fits(ByteView b, std::uint64_t at, std::uint64_t n) {
  return at <= b.size() && n <= b.size() - at;
}

// The field at `at`, or 0 when it does not lie inside the data. Readers check
// their lengths first, so that a short file gets its own message; the check
// here keeps a check that was missed from reading past the data.
inline std::uint16_t read_u16le(ByteView b, std::uint64_t at) {
  if (!fits(b, at, 2)) return 0;
  const std::uint8_t* p = b.data() + at;
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t read_u32le(ByteView b, std::uint64_t at) {
  if (!fits(b, at, 4)) return 0;
  const std::uint8_t* p = b.data() + at;
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

inline std::int32_t read_i32le(ByteView b, std::uint64_t at) {
  return static_cast<std::int32_t>(read_u32le(b, at));
}

inline std::uint64_t read_u64le(ByteView b, std::uint64_t at) {
  if (!fits(b, at, 8)) return 0;
  return std::uint64_t{read_u32le(b, at)} | (std::uint64_t{read_u32le(b, at + 4)} << 32);
}

inline std::uint16_t read_u16be(ByteView b, std::uint64_t at) {
  if (!fits(b, at, 2)) return 0;
  const std::uint8_t* p = b.data() + at;
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

inline std::uint32_t read_u32be(ByteView b, std::uint64_t at) {
  if (!fits(b, at, 4)) return 0;
  const std::uint8_t* p = b.data() + at;
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// Reads one field after another. A read that does not fit gives none and
// leaves the position where it was.
class ByteReader {
 public:
  explicit ByteReader(ByteView data, std::uint64_t position = 0)
      : data_(data), position_(position) {}

  std::optional<ByteView> bytes(std::uint64_t n) {
    if (!fits(data_, position_, n)) return std::nullopt;
    const ByteView out =
        data_.subspan(static_cast<std::size_t>(position_), static_cast<std::size_t>(n));
    position_ += n;
    return out;
  }
  std::optional<std::uint8_t> u8() {
    return take<std::uint8_t>(1, [](ByteView b, std::uint64_t) { return b[0]; });
  }
  std::optional<std::uint16_t> u16le() { return take<std::uint16_t>(2, read_u16le); }
  std::optional<std::uint32_t> u32le() { return take<std::uint32_t>(4, read_u32le); }
  std::optional<std::int32_t> i32le() { return take<std::int32_t>(4, read_i32le); }
  std::optional<std::uint16_t> u16be() { return take<std::uint16_t>(2, read_u16be); }
  std::optional<std::uint32_t> u32be() { return take<std::uint32_t>(4, read_u32be); }

  std::uint64_t position() const { return position_; }
  // Bytes left after the position (0 when a caller placed it past the end).
  std::uint64_t remaining() const {
    return position_ < data_.size() ? data_.size() - position_ : 0;
  }
  ByteView data() const { return data_; }

 private:
  template <class T, class Read>
  std::optional<T> take(std::uint64_t n, Read read) {
    const std::optional<ByteView> b = bytes(n);
    if (!b) return std::nullopt;
    return static_cast<T>(read(*b, 0));
  }

  ByteView data_;
  std::uint64_t position_;
};

}  // namespace quorel
