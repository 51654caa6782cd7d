/*
 * Turns script values into their byte and text forms and implements the two operators that can mix
 * an Int with a Str. decimal_digits writes digits into a fixed buffer that append_decimal,
 * to_bytes, to_text, add and equals all share, so an Int always compares and concatenates as its
 * plain decimal digits.
 */
#include "vm/value.h"

#include <algorithm>

#include "encoding/encoding.h"

namespace quorel {

namespace {

// Writes the decimal form of v into buf (at most 11 bytes) and returns its length.
std::size_t decimal_digits(std::int32_t v, std::uint8_t (&buf)[11]) {
  // Work on the magnitude in 64 bits so the smallest value needs no special case.
  std::int64_t n = v;
  // Ten digits hold the magnitude of any 32-bit value, up to 2147483648; the sign is written only
  // into buf.
  std::uint8_t rev[10];
  std::size_t count = 0;
  const bool negative = n < 0;
  if (negative) n = -n;
  // Digits come out least significant first and are reversed into buf, and the do-while makes 0
  // give "0". For example -305 gives rev "503", then buf "-305" with length 4.
  do {
    rev[count++] = static_cast<std::uint8_t>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  std::size_t len = 0;
  if (negative) buf[len++] = '-';
  while (count > 0) buf[len++] = rev[--count];
  return len;
}

}  // namespace

void append_decimal(Bytes& out, std::int32_t v) {
  std::uint8_t buf[11];
  const std::size_t len = decimal_digits(v, buf);
  out.insert(out.end(), buf, buf + len);
}

void VmValue::append_bytes(Bytes& out) const {
  if (kind_ == Kind::Int) {
    append_decimal(out, int_);
  } else {
    out.insert(out.end(), str_.begin(), str_.end());
  }
}

Bytes VmValue::to_bytes() const {
  if (kind_ == Kind::Str) return str_;
  Bytes out;
  append_decimal(out, int_);
  return out;
}

std::string VmValue::to_text() const {
  if (kind_ == Kind::Str) return decode_text_file(str_);
  Bytes digits;
  append_decimal(digits, int_);
  return std::string(digits.begin(), digits.end());
}

bool VmValue::equals(const VmValue& left, const VmValue& right) {
  if (left.is_int() && right.is_int()) return left.int_ == right.int_;
  if (left.is_str() && right.is_str()) return left.str_ == right.str_;
  // With mixed kinds, Int 42 equals Str "42" but not "042" or " 42", because the digits must match
  // the raw bytes exactly.
  const VmValue& num = left.is_int() ? left : right;
  const VmValue& str = left.is_int() ? right : left;
  std::uint8_t buf[11];
  const std::size_t len = decimal_digits(num.int_, buf);
  return str.str_.size() == len && std::equal(buf, buf + len, str.str_.begin());
}

VmValue VmValue::add(const VmValue& left, const VmValue& right) {
  if (left.is_int() && right.is_int()) {
    // Script arithmetic wraps at 32 bits; unsigned keeps it defined.
    return of_int(static_cast<std::int32_t>(static_cast<std::uint32_t>(left.int_) +
                                            static_cast<std::uint32_t>(right.int_)));
  }
  Bytes out;
  // Concatenation: an Int side contributes its digits, so Int 7 plus Str "a" gives "7a"; the extra
  // 11 covers the digits of the one Int side.
  out.reserve(left.str_.size() + right.str_.size() + 11);
  left.append_bytes(out);
  right.append_bytes(out);
  return of_str(std::move(out));
}

}  // namespace quorel
