/*
 * Turns numbers, strings and byte arrays into compact JSON text appended to the writer's buffer.
 * Floats go through one helper shared by format_json_f32 and JsonWriter::f32: it takes the
 * shortest scientific digits from to_chars and lays them out again as plain or scientific text.
 * Keys and byte arrays grow the buffer once with resize, fill it through a raw pointer, then trim
 * it. Strings copy each run of bytes that needs no escaping in one append, escape quotes,
 * backslashes and control bytes, and replace invalid UTF-8 found by utf8_step.
 */
#include "common/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/utf8.h"

namespace quorel {
namespace {

// Decimal text of every byte value followed by a comma, for the byte arrays
// that make up most of a snapshot's bulk: the writer stores four bytes at once
// and steps by the text's length.
struct ByteTexts {
  // Filled at compile time: 7 becomes "7," with length 2, 42 becomes "42," with length 3, and 255
  // becomes "255," with length 4; unused tail slots hold zero.
  std::array<std::array<char, 4>, 256> text{};
  std::array<std::uint8_t, 256> length{};  // digits and the comma
  constexpr ByteTexts() {
    for (int v = 0; v < 256; ++v) {
      auto& t = text[static_cast<std::size_t>(v)];
      auto& n = length[static_cast<std::size_t>(v)];
      if (v >= 100) {
        t = {static_cast<char>('0' + v / 100), static_cast<char>('0' + v / 10 % 10),
             static_cast<char>('0' + v % 10), ','};
        n = 4;
      } else if (v >= 10) {
        t = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10), ',', 0};
        n = 3;
      } else {
        t = {static_cast<char>('0' + v), ',', 0, 0};
        n = 2;
      }
    }
  }
};
constexpr ByteTexts kByteTexts;

constexpr char kHex[] = "0123456789abcdef";

// Appends the float text to `out` without allocating beyond it.
void append_json_f32(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // Shortest round-trip digits, in scientific form: "-d.ddde+XX".
  char sci[64];
  const auto res = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
  const char* const end = res.ptr;
  const char* p = sci;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[16];
  std::size_t n = 0;
  // Collects the mantissa digits without the decimal point, so "1.2345e+03" gives the digits 12345
  // and, below, the exponent 3.
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.' && n < sizeof digits) digits[n++] = *p;
  }
  int exponent = 0;
  if (p < end) {
    ++p;  // 'e'
    if (p < end && *p == '+') ++p;
    std::from_chars(p, end, exponent);
  }
  // Zero comes out as "0e+00"; no other trailing zero is significant.
  while (n > 1 && digits[n - 1] == '0') --n;

  if (negative) out.push_back('-');
  // 1234.5f has exponent 3, so int_len is 4; since n is 5, the output is "1234", then ".", then
  // "5".
  if (exponent >= -6 && exponent <= 12) {
    if (exponent >= 0) {
      const std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
      // 100.0f has digit "1" and exponent 2, so int_len is 3 and the output is "1", two zeros,
      // then ".0"; JSON readers then see it as a float.
      if (n <= int_len) {
        out.append(digits, n);
        out.append(int_len - n, '0');
        out += ".0";
      } else {
        out.append(digits, int_len);
        out.push_back('.');
        out.append(digits + int_len, n - int_len);
      }
    } else {
      // 0.000015f has exponent -5, so the output is "0.", four zeros, then "15".
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits, n);
    }
    return;
  }
  // Outside -6..12 the exponent is written without to_chars' leading zero: 1e-7 becomes "1e-7" and
  // 2.5e13 becomes "2.5e+13".
  out.push_back(digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(digits + 1, n - 1);
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  char exp_text[8];
  const auto exp_res = std::to_chars(exp_text, exp_text + sizeof exp_text, std::abs(exponent));
  out.append(exp_text, exp_res.ptr);
}

}  // namespace

std::string format_json_f32(float v) {
  std::string out;
  append_json_f32(out, v);
  return out;
}

void JsonWriter::i32(std::int32_t v) { i64(v); }

void JsonWriter::i64(std::int64_t v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void JsonWriter::u64(std::uint64_t v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void JsonWriter::f32(float v) { append_json_f32(out_, v); }

void JsonWriter::key(std::string_view name, bool first) {
  const std::size_t old = out_.size();
  // Grows once by the name plus two quotes and the colon, plus a comma when not first: name "a"
  // with first false adds 4 bytes, giving ,"a":.
  out_.resize(old + name.size() + (first ? 3 : 4));
  char* p = out_.data() + old;
  if (!first) *p++ = ',';
  *p++ = '"';
  std::memcpy(p, name.data(), name.size());
  p += name.size();
  p[0] = '"';
  p[1] = ':';
}

void JsonWriter::int_key(std::int64_t v) {
  out_.push_back('"');
  i64(v);
  out_.push_back('"');
}

void JsonWriter::uint_key(std::uint64_t v) {
  out_.push_back('"');
  u64(v);
  out_.push_back('"');
}

void JsonWriter::string(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  out_.push_back('"');
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  // Plain ASCII and valid multi-byte sequences only advance i; they are copied in bulk from run
  // when an escape, an invalid byte or the end is met.
  while (i < n) {
    const unsigned c = p[i];
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const Utf8Step step = utf8_step(p + i, n - i);
      if (step.valid) {
        i += step.length;
        continue;
      }
      // Each maximal invalid subpart becomes one U+FFFD. step.length is at least 1, so the loop
      // always advances.
      out_.append(text.data() + run, i - run);
      out_ += "\xEF\xBF\xBD";
      i += step.length;
      run = i;
      continue;
    }
    out_.append(text.data() + run, i - run);
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case 0x08:
        out_ += "\\b";
        break;
      case 0x09:
        out_ += "\\t";
        break;
      case 0x0A:
        out_ += "\\n";
        break;
      case 0x0C:
        out_ += "\\f";
        break;
      case 0x0D:
        out_ += "\\r";
        break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out_.append(esc, sizeof esc);
      }
    }
    ++i;
    run = i;
  }
  out_.append(text.data() + run, n - run);
  out_.push_back('"');
}

void JsonWriter::bytes(std::span<const std::uint8_t> data) {
  const std::size_t old = out_.size();
  // Worst case: three digits and a comma per byte, plus the brackets.
  out_.resize(old + data.size() * 4 + 2);
  char* const base = out_.data();
  char* p = base + old;
  *p++ = '[';
  for (const std::uint8_t b : data) {
    // Four bytes stored unconditionally; the unused ones are overwritten next.
    std::memcpy(p, kByteTexts.text[b].data(), 4);
    p += kByteTexts.length[b];
  }
  // With empty data there is no comma to drop, and the result is "[]".
  if (!data.empty()) --p;  // the last comma
  *p++ = ']';
  // Trims to what was written: for {7, 255} the buffer grew by 10 but keeps the 7 bytes of
  // [7,255].
  out_.resize(static_cast<std::size_t>(p - base));
}

}  // namespace quorel
