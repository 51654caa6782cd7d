// The script value: a 32-bit integer or raw bytes in the game's own encoding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/bytes.h"

namespace quorel {

class VmValue {
 public:
  enum class Kind : std::uint8_t { Int = 0, Str = 1 };

  VmValue() = default;  // Int 0
  static VmValue of_int(std::int32_t v) {
    VmValue r;
    r.int_ = v;
    return r;
  }
  static VmValue of_str(Bytes bytes) {
    VmValue r;
    r.kind_ = Kind::Str;
    r.str_ = std::move(bytes);
    return r;
  }
  static VmValue of_str(ByteView bytes) { return of_str(Bytes(bytes.begin(), bytes.end())); }
  static VmValue of_str(std::string_view bytes) { return of_str(as_bytes(bytes)); }

  Kind kind() const { return kind_; }
  bool is_int() const { return kind_ == Kind::Int; }
  bool is_str() const { return kind_ == Kind::Str; }

  // Integer form: the value of an Int, 0 for a Str.
  std::int32_t to_int() const { return int_; }
  // Raw bytes of a Str; empty for an Int.
  const Bytes& str_bytes() const { return str_; }
  Bytes& str_bytes() { return str_; }

  // Byte form: decimal digits of an Int ("-2147483648" for the smallest), the
  // raw bytes of a Str.
  Bytes to_bytes() const;
  void append_bytes(Bytes& out) const;
  // Text form (UTF-8): digits of an Int; a Str decoded as file/argument text
  // (byte-order mark, else Shift_JIS), whatever the game's encoding.
  std::string to_text() const;

  // EQ/NE: an Int against a Str compares the Int's digits with the raw bytes.
  static bool equals(const VmValue& left, const VmValue& right);
  // ADD: two Ints wrap at 32 bits; otherwise the byte forms are concatenated.
  static VmValue add(const VmValue& left, const VmValue& right);

  // Identity (same kind and payload), not script equality: Int 5 != Str "5".
  bool operator==(const VmValue&) const = default;

 private:
  Kind kind_ = Kind::Int;
  std::int32_t int_ = 0;
  Bytes str_;
};

// Decimal digits of a 32-bit integer, appended without allocating beyond `out`.
void append_decimal(Bytes& out, std::int32_t v);

}  // namespace quorel
