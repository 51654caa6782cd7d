// The strict pull reader of save snapshots. It works straight on the input
// bytes with one read position and no document tree: record readers ask for
// the next member or element and read each value where its key is met.
//
// Refusals: anything that is not RFC 8259 JSON (raw control bytes in strings,
// lone surrogate escapes, invalid UTF-8, trailing commas), integer fields given
// a fraction, an exponent, -0 or an out-of-range value, and nesting deeper
// than the allowance (at most 127 open arrays and objects).
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"
#include "vm/snapshot/snapshot_error.h"

namespace quorel {

class JsonReader {
 public:
  template <class T>
  using Res = Result<T, SnapshotError>;
  using Status = Result<void, SnapshotError>;

  static constexpr int kNestingAllowance = 128;

  explicit JsonReader(std::string_view input) : in_(input) {}
  explicit JsonReader(std::span<const std::uint8_t> input)
      : in_(reinterpret_cast<const char*>(input.data()), input.size()) {}

  std::size_t position() const { return pos_; }
  // The next byte after whitespace (not consumed), or -1 at the end of input.
  int peek() {
    skip_ws();
    return pos_ < in_.size() ? static_cast<unsigned char>(in_[pos_]) : -1;
  }
  // Only whitespace may follow the document's value.
  Status expect_end();

  // Containers. open_* takes one from the nesting allowance; the closing
  // bracket, met by next_member / next_element, gives it back.
  Status open_object();
  Status open_array();
  // Next member of an open object: false at '}' (consumed); else the key,
  // escapes decoded, with the reader placed before the value. The view lives
  // until the next call. `first` must start true.
  Res<bool> next_member(bool& first, std::string_view& key);
  // Same, for integer map keys: the raw text between the quotes, which may
  // hold no escape.
  Res<bool> next_raw_member(bool& first, std::string_view& raw_key);
  // Next element of an open array: false at ']' (consumed), else true with the
  // reader placed before the element.
  Res<bool> next_element(bool& first);

  // Scalars (whitespace in front is skipped).
  Res<std::int32_t> read_i32() { return read_signed<std::int32_t>(); }
  Res<std::uint8_t> read_u8() { return read_unsigned<std::uint8_t>(); }
  Res<std::uint16_t> read_u16() { return read_unsigned<std::uint16_t>(); }
  Res<std::uint32_t> read_u32() { return read_unsigned<std::uint32_t>(); }
  Res<std::uint64_t> read_u64() { return read_unsigned<std::uint64_t>(); }
  Res<float> read_f32();
  Res<bool> read_bool();
  Status read_null();
  // Consumes a null when one comes next; false (nothing consumed) otherwise.
  Res<bool> read_null_if_present();
  Res<std::string> read_string();
  Status read_string_into(std::string& out);
  // A byte string: a JSON array of integers 0..255.
  Res<Bytes> read_bytes();
  // Reads one well-formed value of any type and drops it.
  Status skip_value();
  // Reads one well-formed value of any type and returns its text.
  Res<std::string_view> read_raw_value();

  // A refusal at the current position.
  SnapshotError error(std::string_view what) const;

  // A strict integer: optional '-', then 0 or digits without a leading zero,
  // nothing else, within [lo, hi]; -0 is refused. Used for map keys too.
  static bool parse_integer_text(std::string_view text, std::int64_t lo, std::uint64_t hi,
                                 bool& negative, std::uint64_t& magnitude);

 private:
  struct Number {
    std::size_t begin = 0, end = 0;  // whole token
    bool negative = false;
    bool integral = true;  // no fraction, no exponent
  };

  void skip_ws() {
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }
  void close_container() { ++depth_left_; }
  Status enter();
  Res<bool> begin_member(bool& first);
  Status expect(char c, std::string_view what);
  Status lex_number(Number& num);
  Res<std::uint64_t> read_integer_magnitude(bool& negative, std::uint64_t max_positive,
                                            std::uint64_t max_negative);
  // Reads and validates a string token (see json_reader.cpp).
  Status scan_string(std::string* out, std::string_view* view);
  Status skip_value_at_depth();

  template <class T>
  Res<T> read_signed() {
    bool negative = false;
    auto r =
        read_integer_magnitude(negative, static_cast<std::uint64_t>(std::numeric_limits<T>::max()),
                               static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + 1u);
    if (!r) return Err(std::move(r).error());
    const std::uint64_t m = *r;
    if (!negative) return static_cast<T>(m);
    return static_cast<T>(-static_cast<std::int64_t>(m - 1) - 1);
  }
  template <class T>
  Res<T> read_unsigned() {
    bool negative = false;
    auto r = read_integer_magnitude(negative, std::numeric_limits<T>::max(), 0);
    if (!r) return Err(std::move(r).error());
    return static_cast<T>(*r);
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  int depth_left_ = kNestingAllowance;
  std::string scratch_;  // decoded keys that held escapes
};

}  // namespace quorel
