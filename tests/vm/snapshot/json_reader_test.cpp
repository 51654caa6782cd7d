/*
 * Checks JsonReader's typed readers and document rules: integers of several widths, f32, booleans,
 * strings with escape and UTF-8 checks, and byte arrays. Most tests are tables pairing an input
 * text with the expected value, or nullopt for a refusal, run through `read_whole` or `accepts`
 * with a small reader lambda. Other tests cover trailing content after the value, validating
 * `skip_value`, the container nesting limit and the static `parse_integer_text` used for object
 * keys. A seeded random test makes sure the fast path of `read_bytes` gives exactly what
 * `json::read_list` over `read_u8` gives, failures included.
 */
#include "vm/snapshot/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "read_helpers.h"
#include "vm/snapshot/json_record.h"

namespace quorel {
namespace {

using testing::accepts;
using testing::read_whole;

// One row of an integer table: the input text and the expected value, for any integer width the
// reader supports.
template <class T>
struct IntRow {
  const char* text;
  std::optional<T> value;  // nullopt: refused
};

// Integers follow strict JSON grammar plus range checks. Surrounding whitespace is allowed, but
// `-0`, leading zeros, a plus sign, and any fraction or exponent are refused, even when the value
// is integral. A 23-digit number is refused instead of wrapping.
TEST(JsonReaderScalars, SignedInt32) {
  const IntRow<std::int32_t> rows[] = {
      {"0", 0},
      {" -1 ", -1},
      {"-2147483648", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"-0", std::nullopt},
      {"5.0", std::nullopt},
      {"1e2", std::nullopt},
      {"01", std::nullopt},
      {"+1", std::nullopt},
      {"\"5\"", std::nullopt},
      {"null", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(read_whole(row.text, [](JsonReader& r) { return r.read_i32(); }), row.value)
        << row.text;
  }
}

// Each width is checked exactly at its maximum and one above it. Any minus sign, including on
// zero, is refused for unsigned reads.
TEST(JsonReaderScalars, Unsigned) {
  const IntRow<std::uint64_t> u64_rows[] = {
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"-1", std::nullopt},
      {"-0", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const auto& row : u64_rows) {
    EXPECT_EQ(read_whole(row.text, [](JsonReader& r) { return r.read_u64(); }), row.value)
        << row.text;
  }
  const IntRow<std::uint32_t> u32_rows[] = {
      {"4294967295", UINT32_MAX}, {"4294967296", std::nullopt}, {"-1", std::nullopt}};
  for (const auto& row : u32_rows) {
    EXPECT_EQ(read_whole(row.text, [](JsonReader& r) { return r.read_u32(); }), row.value)
        << row.text;
  }
  const IntRow<std::uint8_t> u8_rows[] = {{"255", 255}, {"256", std::nullopt}};
  for (const auto& row : u8_rows) {
    EXPECT_EQ(read_whole(row.text, [](JsonReader& r) { return r.read_u8(); }), row.value)
        << row.text;
  }
}

// Unlike the integer readers, `-0` is accepted and keeps its sign. Magnitudes beyond float range
// clamp to max or lowest instead of becoming infinity, and underflow gives zero. JSON-invalid
// forms such as `.5`, `1.`, `NaN` and `Infinity` are refused.
TEST(JsonReaderScalars, Float32) {
  struct Row {
    const char* text;
    std::optional<float> value;
  };
  const Row rows[] = {
      {"1", 1.0f},
      {"1.5", 1.5f},
      {"1e-3", 1e-3f},
      {"-0", -0.0f},
      {"-0.0", -0.0f},
      {"16777217", 16777216.0f},  // nearest float, ties to even
      {"1e400", std::numeric_limits<float>::max()},
      {"-1e39", std::numeric_limits<float>::lowest()},
      {"1e-400", 0.0f},
      {"null", std::nullopt},
      {"NaN", std::nullopt},
      {"Infinity", std::nullopt},
      {".5", std::nullopt},
      {"1.", std::nullopt},
      {"1e", std::nullopt},
  };
  for (const Row& row : rows) {
    const auto v = read_whole(row.text, [](JsonReader& r) { return r.read_f32(); });
    EXPECT_EQ(v, row.value) << row.text;
    // `EXPECT_EQ` treats -0.0 and 0.0 as equal, so the sign bit is compared separately whenever
    // both values exist.
    if (v && row.value) {
      EXPECT_EQ(std::signbit(*v), std::signbit(*row.value)) << row.text;
    }
  }
}

// Only the exact lowercase literals are booleans. Numbers, strings, null and prefixes such as
// `tru` are refused.
TEST(JsonReaderScalars, Booleans) {
  EXPECT_EQ(read_whole("true", [](JsonReader& r) { return r.read_bool(); }), true);
  EXPECT_EQ(read_whole(" false", [](JsonReader& r) { return r.read_bool(); }), false);
  for (const char* bad : {"True", "1", "null", "\"true\"", "tru"}) {
    EXPECT_FALSE(accepts(bad, [](JsonReader& r) { return r.read_bool(); })) << bad;
  }
}

// Escapes decode to UTF-8, and a surrogate pair becomes one four-byte sequence. Raw UTF-8 passes
// through after validation. DEL is allowed raw, while raw control bytes are refused, as are
// malformed or truncated UTF-8, unpaired surrogates, unknown escapes, unterminated strings and
// single quotes.
TEST(JsonReaderStrings, DecodesAndRefuses) {
  struct Row {
    std::string_view text;
    std::optional<std::string> value;
  };
  const Row rows[] = {
      {R"("")", ""},
      {R"("a\"b\\c\/d\b\f\n\r\t")", "a\"b\\c/d\b\f\n\r\t"},
      {R"("\u0041\u00e9\u3042")", "A\xC3\xA9\xE3\x81\x82"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {"\"\xE3\x81\x82\"", "\xE3\x81\x82"},
      {"\"\x7f\"", "\x7f"},
      {R"("\ud83d")", std::nullopt},  // lone high surrogate
      {R"("\ude00")", std::nullopt},  // lone low surrogate
      {R"("\ud83dx")", std::nullopt},
      {R"("\ud83d\u0041")", std::nullopt},  // high surrogate, then no low one
      {R"("\x41")", std::nullopt},
      {R"("\u12")", std::nullopt},
      {R"("\U0041")", std::nullopt},
      {"\"a\nb\"", std::nullopt},  // raw control byte
      {std::string_view("\"a\0\"", 4), std::nullopt},
      {"\"\x82\xA0\"", std::nullopt},      // not UTF-8
      {"\"\xC0\xAF\"", std::nullopt},      // overlong
      {"\"\xED\xA0\x80\"", std::nullopt},  // encoded surrogate
      {"\"\xF4\x90\x80\x80\"", std::nullopt},
      {"\"\xE3\x81\"", std::nullopt},  // truncated sequence
      {R"("abc)", std::nullopt},
      {"'a'", std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(read_whole(row.text, [](JsonReader& r) { return r.read_string(); }), row.value)
        << row.text;
  }
}

// Byte data must be a JSON array of integers 0..255 in strict form. A string, an object, null
// elements, and stray or missing commas are refused.
TEST(JsonReaderBytes, ArraysOfByteValuesOnly) {
  using B = std::vector<std::uint8_t>;
  struct Row {
    const char* text;
    std::optional<B> value;
  };
  const Row rows[] = {
      {"[]", B{}},
      {"[ ]", B{}},
      {"[0,255]", B{0, 255}},
      {" [ 1 , 2 ,3 ] ", B{1, 2, 3}},
      {"[256]", std::nullopt},
      {"[-1]", std::nullopt},
      {"[-0]", std::nullopt},
      {"[01]", std::nullopt},
      {"[1.0]", std::nullopt},
      {"[1e0]", std::nullopt},
      {"[1,]", std::nullopt},
      {"[,1]", std::nullopt},
      {"[1 2]", std::nullopt},
      {"[1", std::nullopt},
      {"[null]", std::nullopt},
      {"\"AQI=\"", std::nullopt},
      {"{}", std::nullopt},
      {"[0000]", std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(read_whole(row.text, [](JsonReader& r) { return r.read_bytes(); }), row.value)
        << row.text;
  }
}

// The byte-array reader takes runs of the compact form without the element
// steps; over random texts, mostly compact with every kind of break in it, it
// must give exactly what the element-by-element reading of the same text
// gives: the bytes, or the refusal with its position.
TEST(JsonReaderBytes, CompactRunsReadAsElementByElement) {
  // Tokens that must break a compact run: out-of-range values, leading zeros, signs, fractions,
  // exponents, hex, non-numbers, nested arrays and an empty element.
  const char* const odd[] = {"256", "999", "2550", "01", "00", "-1", "-0", "1.0", "1e2",
                             "1E2", "12.", "null", "\"1\"", "[1]", "0x1", "+1", ""};
  const char* const gaps[] = {" ", "\n", "\t ", "\r"};
  // The fixed seed makes every run produce the same 3000 texts, so a failure can be reproduced
  // from the printed text.
  std::mt19937 rng(2024);
  for (int round = 0; round < 3000; ++round) {
    std::string text = "[";
    const int count = static_cast<int>(rng() % 40);
    for (int i = 0; i < count; ++i) {
      if (i != 0) {
        // About 1 in 40 separators is dropped and 1 in 40 doubled; the rest are single commas.
        const unsigned sep = rng() % 40;
        if (sep == 0) {
          // no comma at all
        } else if (sep == 1) {
          text += ",,";
        } else {
          text += ',';
        }
      }
      if (rng() % 12 == 0) text += gaps[rng() % 4];
      // About 1 in 30 elements is an odd token; the rest are valid bytes, keeping most texts
      // compact runs with occasional breaks.
      const unsigned kind = rng() % 30;
      text += kind == 0 ? std::string(odd[rng() % std::size(odd)]) : std::to_string(rng() % 256);
      if (rng() % 12 == 0) text += gaps[rng() % 4];
    }
    if (rng() % 15 == 0) text += ',';
    text += ']';
    // About 1 in 10 texts is cut short. The text is at least `[]`, so the modulus is nonzero, and
    // the cut can leave an empty text.
    if (rng() % 10 == 0) text.resize(rng() % text.size());

    JsonReader fast(text);
    const auto got = fast.read_bytes();
    JsonReader plain(text);
    Bytes want;
    // The reference reading goes element by element through `read_list`, with one `read_u8` per
    // element and no compact shortcut.
    const auto status = json::read_list(plain, [&]() -> JsonReader::Status {
      QUOREL_TRY(const std::uint8_t b, plain.read_u8());
      want.push_back(b);
      return {};
    });
    // Both readings must agree on success. On success they must also agree on the bytes and on
    // whether the document then ends. On failure their error messages, which hold the position,
    // must match.
    ASSERT_EQ(static_cast<bool>(got), static_cast<bool>(status)) << text;
    if (got) {
      EXPECT_EQ(*got, want) << text;
      EXPECT_EQ(static_cast<bool>(fast.expect_end()), static_cast<bool>(plain.expect_end())) << text;
    } else {
      EXPECT_EQ(got.error().message(), status.error().message()) << text;
    }
  }
}

// Only space, tab, CR and LF may follow the value. A second value, a letter, a NUL or a form feed
// counts as trailing content and is refused.
TEST(JsonReaderDocument, TrailingBytes) {
  auto read_int = [](JsonReader& r) { return r.read_i32(); };
  EXPECT_TRUE(accepts("5 \t\r\n", read_int));
  EXPECT_FALSE(accepts("5 5", read_int));
  EXPECT_FALSE(accepts("5x", read_int));
  EXPECT_FALSE(accepts(std::string_view("5\0", 2), read_int));
  EXPECT_FALSE(accepts("5\f", read_int));  // form feed is not JSON whitespace
}

// `skip_value` validates as it skips, refusing bad literals, trailing commas, non-string keys,
// missing colons or commas, bad escapes, strict-number violations and invalid UTF-8. It does not
// check duplicate keys.
TEST(JsonReaderSkip, WellFormedValuesOfAnyType) {
  const char* good[] = {
      "null",
      "true",
      "-1.5e+3",
      "\"x\\u00e9\"",
      "[]",
      "{}",
      "[1,[2,{\"a\":[null]}]]",
      "{\"a\":1,\"a\":2}",  // duplicates are fine inside a skipped value
  };
  for (const char* text : good) {
    EXPECT_TRUE(accepts(text, [](JsonReader& r) -> Result<int, SnapshotError> {
      QUOREL_TRY_VOID(r.skip_value());
      return 0;
    })) << text;
  }
  const char* bad[] = {"nul", "[1,]", "{\"a\"}", "{\"a\":1,}",        "{1:2}",   "\"\\q\"",
                       "[",   "01",   "+1",      "{\"a\":1 \"b\":2}", "\"\xff\""};
  for (const char* text : bad) {
    EXPECT_FALSE(accepts(text, [](JsonReader& r) -> Result<int, SnapshotError> {
      QUOREL_TRY_VOID(r.skip_value());
      return 0;
    })) << text;
  }
}

// 127 open containers are allowed and 128 refused. The depth is released on each close, so 1000
// sibling nests of depth 101 under the outer array are accepted.
TEST(JsonReaderNesting, AtMost127OpenContainers) {
  auto nested = [](int depth) {
    std::string s(static_cast<std::size_t>(depth), '[');
    s.append(static_cast<std::size_t>(depth), ']');
    return s;
  };
  auto skip = [](JsonReader& r) -> Result<int, SnapshotError> {
    QUOREL_TRY_VOID(r.skip_value());
    return 0;
  };
  EXPECT_TRUE(accepts(nested(127), skip));
  EXPECT_FALSE(accepts(nested(128), skip));
  // Closing gives the allowance back: many shallow siblings are fine.
  std::string wide = "[";
  for (int i = 0; i < 1000; ++i) wide += (i ? "," : "") + nested(100);
  wide += "]";
  EXPECT_TRUE(accepts(wide, skip));
  // Deep input far beyond the allowance is refused without deep recursion.
  EXPECT_FALSE(accepts(nested(100000), skip));
}

// `parse_integer_text` takes inclusive bounds and returns the sign and magnitude separately.
// Unlike `read_i32` it allows no surrounding whitespace, and it refuses `-0`, leading zeros, plus,
// fraction, exponent, hex and the empty text.
TEST(JsonReaderIntegerKeys, StrictText) {
  struct Row {
    const char* text;
    bool ok;
    std::int64_t value;
  };
  const Row rows[] = {
      {"0", true, 0},
      {"-1", true, -1},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"01", false, 0},
      {"+1", false, 0},
      {"1.0", false, 0},
      {"1e3", false, 0},
      {"-0", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"", false, 0},
      {"2147483648", false, 0},
      {"-", false, 0},
      {"0x1", false, 0},
  };
  for (const Row& row : rows) {
    bool negative = false;
    std::uint64_t magnitude = 0;
    const bool ok =
        JsonReader::parse_integer_text(row.text, INT32_MIN, INT32_MAX, negative, magnitude);
    EXPECT_EQ(ok, row.ok) << row.text;
    if (ok && row.ok) {
      // The signed value is rebuilt in 64 bits. INT32_MIN's magnitude of 2147483648 fits there, so
      // negating it does not overflow.
      const std::int64_t v =
          negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
      EXPECT_EQ(v, row.value) << row.text;
    }
  }
}

}  // namespace
}  // namespace quorel
