/*
 * Tests the JSON output helpers. format_json_f32 must give the shortest float text that reads back
 * exactly, with null for values that are not finite. JsonWriter must escape strings, replace
 * invalid UTF-8, and write numbers, byte arrays and keys into the caller's string.
 */
#include "common/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace quorel {
namespace {

// Whole values keep ".0". Plain decimals run from 1e-6 up to 1e12, and beyond that range an
// exponent is used, with an explicit sign when positive.
TEST(JsonFloatText, ShortestRoundTripForms) {
  struct Row {
    float value;
    const char* text;
  };
  const Row rows[] = {
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {1.0f, "1.0"},
      {0.25f, "0.25"},
      {100.0f, "100.0"},
      {1e-6f, "0.000001"},
      {1e-7f, "1e-7"},
      {1.5e-7f, "1.5e-7"},
      {2.5e13f, "2.5e+13"},
      {1e38f, "1e+38"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e+13"},
      {-3.5f, "-3.5"},
      {0.1f, "0.1"},
      {123456.78f, "123456.78"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
      {-std::numeric_limits<float>::infinity(), "null"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(format_json_f32(row.value), row.text) << row.text;
  }
}

// The value is multiplied by 3.7 each step from 1e-30 to 1e30. nextafter toward zero adds each
// value's neighbour, which needs different final digits.
TEST(JsonFloatText, EveryFiniteTextReadsBackExactly) {
  // Spot-check the round trip across magnitudes, signs and digit counts.
  for (float v = 1e-30f; v < 1e30f; v *= 3.7f) {
    for (const float x : {v, -v, std::nextafter(v, 0.0f)}) {
      const std::string text = format_json_f32(x);
      EXPECT_EQ(std::strtof(text.c_str(), nullptr), x) << text;
    }
  }
}

TEST(JsonWriter, StringEscapes) {
  struct Row {
    std::string_view in;
    const char* out;
  };
  const Row rows[] = {
      {"", "\"\""},
      {"a\"b\\c\nd\x01", "\"a\\\"b\\\\c\\nd\\u0001\""},
      {"\b\t\f\r\x1f\x7f/", "\"\\b\\t\\f\\r\\u001f\x7f/\""},
      {"\xE3\x81\x82\xE3\x81\x84", "\"\xE3\x81\x82\xE3\x81\x84\""},  // raw UTF-8, no \u
      {"a\tb\"c\x01\x1B\\/\x7F\b\f\r\n\xE6\x97\xA5",
       "\"a\\tb\\\"c\\u0001\\u001b\\\\/\x7F\\b\\f\\r\\n\xE6\x97\xA5\""},
      {std::string_view("a\0b", 3), "\"a\\u0000b\""},
      // Not UTF-8: each maximal invalid subpart becomes U+FFFD.
      {"\x82\xA0x", "\"\xEF\xBF\xBD\xEF\xBF\xBDx\""},
      {"\xE3\x81", "\"\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // encoded surrogate
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Row& row : rows) {
    std::string out;
    JsonWriter(out).string(row.in);
    EXPECT_EQ(out, row.out);
  }
}

// Integer limits print in full, and an empty byte span prints as []. int_key and uint_key write
// only the quoted decimal text, with no colon.
TEST(JsonWriter, NumbersBytesAndKeys) {
  std::string out;
  JsonWriter w(out);
  w.i32(INT32_MIN);
  w.raw(' ');
  w.u64(UINT64_MAX);
  w.raw(' ');
  w.bytes(std::span<const std::uint8_t>());
  w.raw(' ');
  const std::uint8_t b[] = {0, 9, 10, 99, 100, 255};
  w.bytes(b);
  w.raw(' ');
  w.int_key(-1);
  w.uint_key(4294901760u);
  EXPECT_EQ(out, "-2147483648 18446744073709551615 [] [0,9,10,99,100,255] \"-1\"\"4294901760\"");
}

// The byte writer stores whole four-byte texts and steps by their length;
// every value at every position must come out as its plain decimal text.
TEST(JsonWriter, ByteArraysMatchTheirDecimalTexts) {
  std::mt19937 rng(11);
  for (std::size_t n : {0u, 1u, 2u, 3u, 5u, 256u, 1000u}) {
    std::vector<std::uint8_t> data(n);
    // The size 256 case holds every byte value in order. The other sizes take random values from a
    // fixed seed.
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(n == 256 ? i : rng());
    std::string want = "[";
    for (std::size_t i = 0; i < n; ++i) {
      if (i != 0) want += ',';
      want += std::to_string(data[i]);
    }
    want += ']';
    // The output starts as "x" to show that the writer appends to the string rather than replacing
    // it.
    std::string out = "x";
    JsonWriter w(out);
    w.bytes(data);
    EXPECT_EQ(out, "x" + want) << n;
  }
}

TEST(JsonWriter, FieldKeys) {
  std::string out;
  JsonWriter w(out);
  w.raw('{');
  // A key's flag marks the first field, which gets no leading comma. Each key is written quoted
  // and followed by a colon, and an empty name is allowed.
  w.key("pc", true);
  w.i32(1);
  w.key("", false);
  w.i32(2);
  w.key("script_name", false);
  w.raw('}');
  EXPECT_EQ(out, "{\"pc\":1,\"\":2,\"script_name\":}");
}

}  // namespace
}  // namespace quorel
