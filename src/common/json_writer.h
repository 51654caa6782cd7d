// The compact JSON writer of save snapshots and the text-layout export:
// appends straight to one growing byte buffer, no whitespace, no failure. Record writers emit their
// keys as literal fragments (`raw("{\"pc\":")`) and the values through these calls.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorel {

// Shortest text that reads back to the same 32-bit float: plain notation with
// at least one fractional digit when the decimal exponent lies in -6..12
// ("0.0", "100.0", "0.000001"), else scientific ("1e-7", "2.5e+13"); null for
// NaN and infinities.
std::string format_json_f32(float v);

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void raw(std::string_view s) { out_.append(s); }
  void raw(char c) { out_.push_back(c); }

  void i32(std::int32_t v);
  void i64(std::int64_t v);
  void u64(std::uint64_t v);
  void f32(float v);
  void boolean(bool v) { raw(v ? std::string_view("true") : std::string_view("false")); }
  void null() { raw("null"); }
  // A JSON string of UTF-8 text; a byte sequence that is not valid UTF-8 is
  // written as U+FFFD so that the reader never refuses what was written.
  void string(std::string_view text);
  // A byte string: a JSON array of the byte values in decimal.
  void bytes(std::span<const std::uint8_t> data);
  void bytes(std::string_view data) {
    bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()),
                                        data.size()));
  }
  // A record's field name as its key, `"name":`, after a comma unless it is the
  // record's first field: one append, as a hand-written literal would be.
  void key(std::string_view name, bool first);
  // An integer map key: its decimal text between quotation marks.
  void int_key(std::int64_t v);
  void uint_key(std::uint64_t v);

  std::string& buffer() { return out_; }

 private:
  std::string& out_;
};

}  // namespace quorel
