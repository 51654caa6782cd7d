/*
 * Parses JSON from the input view `in_`, with `pos_` as a read position that only moves forward as
 * tokens are taken; every error names the byte offset where reading stopped. Containers are opened
 * with open_object or open_array, which each spend one unit of `depth_left_`. They are then walked
 * member by member or element by element until their closing bracket, where close_container is
 * called. Numbers are lexed once by lex_number and then checked as integers or converted to float.
 * Strings are checked as UTF-8 and decoded only when they hold escapes. read_bytes has a fast path
 * for compact byte arrays, and skip_value walks any value without building it.
 */
#include "vm/snapshot/json_reader.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "common/format.h"
#include "encoding/unicode.h"

namespace quorel {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Value of one hex digit in either case, or -1 for any other byte, which hex4 treats as a bad
// escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Adds the current offset to the message, e.g. "expected ':' at byte 17". Callers that reset
// `pos_` first make the offset point at the start of the bad token.
SnapshotError JsonReader::error(std::string_view what) const {
  return SnapshotError::json(format("{} at byte {}", what, pos_));
}

// Whitespace after the document is allowed; anything else is refused.
JsonReader::Status JsonReader::expect_end() {
  skip_ws();
  if (pos_ != in_.size()) return Err(error("unexpected data after the document"));
  return {};
}

JsonReader::Status JsonReader::expect(char c, std::string_view what) {
  skip_ws();
  if (pos_ >= in_.size() || in_[pos_] != c) return Err(error(what));
  ++pos_;
  return {};
}

// Refuses when one unit or less remains, so `depth_left_` never drops below 1. This bounds how
// deeply nested readers and skip_value_at_depth recurse.
JsonReader::Status JsonReader::enter() {
  if (depth_left_ <= 1) return Err(error("nesting too deep"));
  --depth_left_;
  return {};
}

JsonReader::Status JsonReader::open_object() {
  QUOREL_TRY_VOID(expect('{', "expected an object"));
  return enter();
}

JsonReader::Status JsonReader::open_array() {
  QUOREL_TRY_VOID(expect('[', "expected an array"));
  return enter();
}

// Up to the opening quote of the next member's key; false (and the object
// closed) at its closing brace.
JsonReader::Res<bool> JsonReader::begin_member(bool& first) {
  // The closing brace is checked before the comma, so {} closes at once. A comma followed by '}'
  // then fails the key check below as "expected a member key".
  skip_ws();
  if (pos_ < in_.size() && in_[pos_] == '}') {
    ++pos_;
    close_container();
    return false;
  }
  if (!first) {
    if (pos_ >= in_.size() || in_[pos_] != ',') return Err(error("expected ',' or '}'"));
    ++pos_;
    skip_ws();
  }
  first = false;
  // `pos_` is left on the quote because scan_string starts there.
  if (pos_ >= in_.size() || in_[pos_] != '"') return Err(error("expected a member key"));
  return true;
}

JsonReader::Res<bool> JsonReader::next_member(bool& first, std::string_view& key) {
  QUOREL_TRY(const bool more, begin_member(first));
  if (!more) return false;
  // `scratch_` is reused for every key, so a key decoded from escapes stays valid only until the
  // next call; a key without escapes points into the input.
  scratch_.clear();
  std::string_view view;
  QUOREL_TRY_VOID(scan_string(&scratch_, &view));
  key = view.data() != nullptr ? view : std::string_view(scratch_);
  QUOREL_TRY_VOID(expect(':', "expected ':'"));
  return true;
}

JsonReader::Res<bool> JsonReader::next_raw_member(bool& first, std::string_view& raw_key) {
  QUOREL_TRY(const bool more, begin_member(first));
  if (!more) return false;
  // The key bytes are sliced straight from the input, without decoding or UTF-8 checking.
  const std::size_t begin = ++pos_;
  while (pos_ < in_.size() && in_[pos_] != '"') {
    const unsigned char c = static_cast<unsigned char>(in_[pos_]);
    // An integer key holds digits and a sign only; anything else is refused
    // when the key is parsed, escapes and raw control bytes right here.
    if (c == '\\' || c < 0x20) return Err(error("invalid integer key"));
    ++pos_;
  }
  if (pos_ >= in_.size()) return Err(error("unterminated string"));
  raw_key = in_.substr(begin, pos_ - begin);
  ++pos_;
  QUOREL_TRY_VOID(expect(':', "expected ':'"));
  return true;
}

JsonReader::Res<bool> JsonReader::next_element(bool& first) {
  skip_ws();
  if (pos_ < in_.size() && in_[pos_] == ']') {
    ++pos_;
    close_container();
    return false;
  }
  if (!first) {
    if (pos_ >= in_.size() || in_[pos_] != ',') return Err(error("expected ',' or ']'"));
    ++pos_;
    skip_ws();
    // A ',' directly before ']' is refused here, since the element reader would otherwise meet ']'
    // where a value should be.
    if (pos_ < in_.size() && in_[pos_] == ']') return Err(error("trailing ','"));
  }
  first = false;
  return true;
}

// Follows the JSON number grammar: an optional '-', never '+', then a lone '0' or digits with no
// leading zero, then an optional fraction and exponent. Only the span from begin to end and the
// sign and integral flags are recorded.
JsonReader::Status JsonReader::lex_number(Number& num) {
  skip_ws();
  num = Number{};
  num.begin = pos_;
  const std::size_t n = in_.size();
  if (pos_ < n && in_[pos_] == '-') {
    num.negative = true;
    ++pos_;
  }
  if (pos_ >= n || !is_digit(in_[pos_])) return Err(error("expected a number"));
  // A leading '0' ends the integer part, so 012 lexes as 0 and the 12 is left for the next read,
  // which refuses it.
  if (in_[pos_] == '0') {
    ++pos_;
  } else {
    while (pos_ < n && is_digit(in_[pos_])) ++pos_;
  }
  if (pos_ < n && in_[pos_] == '.') {
    num.integral = false;
    ++pos_;
    if (pos_ >= n || !is_digit(in_[pos_])) return Err(error("expected a digit after '.'"));
    while (pos_ < n && is_digit(in_[pos_])) ++pos_;
  }
  if (pos_ < n && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
    num.integral = false;
    ++pos_;
    if (pos_ < n && (in_[pos_] == '+' || in_[pos_] == '-')) ++pos_;
    if (pos_ >= n || !is_digit(in_[pos_])) return Err(error("expected an exponent"));
    while (pos_ < n && is_digit(in_[pos_])) ++pos_;
  }
  num.end = pos_;
  return {};
}

// Accepts an optional '-' and decimal digits that must lie between lo and hi. The sign and
// magnitude come back separately, so unsigned values up to 2^64-1 fit.
bool JsonReader::parse_integer_text(std::string_view text, std::int64_t lo, std::uint64_t hi,
                                    bool& negative, std::uint64_t& magnitude) {
  std::size_t i = 0;
  negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  if (i >= text.size() || !is_digit(text[i])) return false;
  // Refuses 012. Text from lex_number never takes this form, since lexing stops after a lone 0.
  if (text[i] == '0' && i + 1 != text.size()) return false;  // leading zero
  std::uint64_t m = 0;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return false;
    const std::uint64_t d = static_cast<std::uint64_t>(text[i] - '0');
    // Refuses before m * 10 + d can pass the uint64 maximum: with m = 1844674407370955161, digit 5
    // gives exactly the maximum and digit 6 is refused.
    if (m > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return false;
    m = m * 10 + d;
  }
  if (negative) {
    if (m == 0) return false;  // -0
    // The largest allowed negative magnitude, computed without negating lo itself. lo = -128 gives
    // 127 + 1 = 128, and the int64 minimum gives 2^63; a lo of 0 or more allows none.
    const std::uint64_t max_neg = lo >= 0 ? 0 : static_cast<std::uint64_t>(-(lo + 1)) + 1u;
    if (m > max_neg) return false;
  } else if (m > hi) {
    return false;
  }
  magnitude = m;
  return true;
}

JsonReader::Res<std::uint64_t> JsonReader::read_integer_magnitude(bool& negative,
                                                                  std::uint64_t max_positive,
                                                                  std::uint64_t max_negative) {
  Number num;
  QUOREL_TRY_VOID(lex_number(num));
  // A fraction or exponent makes the number non-integral even when it is whole, so 1.0 and 1e2 are
  // refused. `pos_` goes back so the error points at the number.
  if (!num.integral) {
    pos_ = num.begin;
    return Err(error("expected an integer"));
  }
  std::uint64_t m = 0;
  // Turns the allowed negative magnitude back into a lower bound, e.g. 128 into -128. It is
  // written as -(127) - 1 so that a magnitude of 2^63 does not overflow int64, and 0 allows no
  // negatives.
  const std::int64_t lo = max_negative == 0 ? 0 : -static_cast<std::int64_t>(max_negative - 1) - 1;
  if (!parse_integer_text(in_.substr(num.begin, num.end - num.begin), lo, max_positive, negative,
                          m)) {
    pos_ = num.begin;
    return Err(error("integer out of range"));
  }
  return m;
}

// Never yields an infinity: values outside the float range become the nearest finite float or a
// signed zero.
JsonReader::Res<float> JsonReader::read_f32() {
  Number num;
  QUOREL_TRY_VOID(lex_number(num));
  const char* first = in_.data() + num.begin;
  const char* last = in_.data() + num.end;
  float f = 0;
  if (num.integral) {
    // An integer goes straight to the nearest float (no double rounding).
    const auto res = std::from_chars(first, last, f);
    if (res.ec == std::errc()) return f;
  } else {
    // Decimal and exponent forms go through double first, so 1e40 converts and is then caught by
    // the float-maximum check and returned as that maximum.
    double d = 0;
    const auto res = std::from_chars(first, last, d);
    if (res.ec == std::errc()) {
      if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
        // Beyond the float range: the nearest finite value, never an infinity
        // (which could not be written back).
        return num.negative ? std::numeric_limits<float>::lowest()
                            : std::numeric_limits<float>::max();
      }
      return static_cast<float>(d);
    }
  }
  // Out of range of the conversion: decide by the decimal exponent whether the
  // value is huge (nearest finite float) or tiny (zero).
  std::int64_t exponent = 0;
  // Reached when from_chars reported a value beyond its range, e.g. a 41-digit integer, 1e400 or
  // 1e-400.
  std::size_t i = num.begin + (num.negative ? 1 : 0);
  std::int64_t int_digits = 0;
  std::int64_t leading_frac_zeros = 0;
  bool seen_nonzero = false;
  // int_digits counts integer digits from the first non-zero one. For 0.00012 it stays 0, and the
  // fraction loop counts three leading zeros.
  while (i < num.end && is_digit(in_[i])) {
    if (in_[i] != '0') seen_nonzero = true;
    if (seen_nonzero) ++int_digits;
    ++i;
  }
  if (i < num.end && in_[i] == '.') {
    ++i;
    while (i < num.end && is_digit(in_[i])) {
      if (!seen_nonzero) {
        if (in_[i] == '0') {
          ++leading_frac_zeros;
        } else {
          seen_nonzero = true;
        }
      }
      ++i;
    }
  }
  if (i < num.end && (in_[i] == 'e' || in_[i] == 'E')) {
    ++i;
    bool neg = false;
    if (in_[i] == '+' || in_[i] == '-') neg = in_[i++] == '-';
    for (; i < num.end; ++i) {
      // The exponent stops growing past a billion, far beyond any float range, which keeps the
      // multiplication from overflowing.
      if (exponent < 1000000000) exponent = exponent * 10 + (in_[i] - '0');
    }
    if (neg) exponent = -exponent;
  }
  if (!seen_nonzero) return num.negative ? -0.0f : 0.0f;
  // Roughly the decimal position of the first significant digit. 1e400 gives 1 + 400 = 401 (float
  // maximum), and a 41-digit integer gives 41. 1e-400 gives 1 - 400 = -399, and 0.001e-400 gives
  // -400 - 2 = -402 (both zero).
  const std::int64_t magnitude =
      int_digits > 0 ? int_digits + exponent : exponent - leading_frac_zeros;
  if (magnitude > 0) {
    return num.negative ? std::numeric_limits<float>::lowest() : std::numeric_limits<float>::max();
  }
  return num.negative ? -0.0f : 0.0f;
}

JsonReader::Res<bool> JsonReader::read_bool() {
  skip_ws();
  // Only the exact letters are matched; the byte after them is left for the caller's next step.
  if (in_.substr(pos_, 4) == "true") {
    pos_ += 4;
    return true;
  }
  if (in_.substr(pos_, 5) == "false") {
    pos_ += 5;
    return false;
  }
  return Err(error("expected true or false"));
}

JsonReader::Status JsonReader::read_null() {
  skip_ws();
  if (in_.substr(pos_, 4) != "null") return Err(error("expected null"));
  pos_ += 4;
  return {};
}

JsonReader::Res<bool> JsonReader::read_null_if_present() {
  // Only a value starting with 'n' is taken as null; any other value is left unread for the
  // caller's own reader.
  if (peek() != 'n') return false;
  QUOREL_TRY_VOID(read_null());
  return true;
}

JsonReader::Res<std::string> JsonReader::read_string() {
  std::string out;
  QUOREL_TRY_VOID(read_string_into(out));
  return out;
}

JsonReader::Status JsonReader::read_string_into(std::string& out) {
  skip_ws();
  if (pos_ >= in_.size() || in_[pos_] != '"') return Err(error("expected a string"));
  out.clear();
  std::string_view view;
  QUOREL_TRY_VOID(scan_string(&out, &view));
  // Text without escapes comes back as a view into the input and is copied here; decoded text is
  // already in `out`.
  if (view.data() != nullptr) out.assign(view);
  return {};
}

// pos_ is at the opening quote. Without escapes `*view` is set to the text in
// the input and `out` is left alone; with escapes the decoded text goes to
// `out` and `*view` stays empty with a null data pointer. Either may be null
// to validate only.
JsonReader::Status JsonReader::scan_string(std::string* out, std::string_view* view) {
  ++pos_;
  // The opening quote is skipped, and `begin` marks the first byte of the text.
  const std::size_t begin = pos_;
  const std::size_t n = in_.size();
  const auto* p = reinterpret_cast<const unsigned char*>(in_.data());
  bool decoding = false;  // an escape was met: text goes to `out`
  // `run` is where the current stretch of bytes without escapes began. That stretch is appended to
  // `out` when the next escape or the closing quote is met.
  std::size_t run = begin;
  if (view != nullptr) *view = std::string_view();
  while (true) {
    // Plain bytes.
    while (pos_ < n) {
      const unsigned c = p[pos_];
      if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
        ++pos_;
      } else if (c >= 0x80) {
        // Bytes of 0x80 and above must start a valid UTF-8 sequence, which is skipped as a whole.
        const Utf8Step step = utf8_step(p + pos_, n - pos_);
        if (!step.valid) return Err(error("invalid UTF-8 in string"));
        pos_ += step.length;
      } else {
        break;
      }
    }
    if (pos_ >= n) return Err(error("unterminated string"));
    const char c = in_[pos_];
    if (c == '"') {
      if (decoding) {
        if (out != nullptr) out->append(in_.data() + run, pos_ - run);
      } else if (view != nullptr) {
        *view = in_.substr(begin, pos_ - begin);
      } else if (out != nullptr) {
        out->append(in_.data() + begin, pos_ - begin);
      }
      ++pos_;
      return {};
    }
    // Raw control bytes below 0x20 are refused; inside a string they must be written as escapes.
    if (static_cast<unsigned char>(c) < 0x20) return Err(error("control character in string"));
    // An escape.
    if (out != nullptr) out->append(in_.data() + run, pos_ - run);
    decoding = true;
    if (pos_ + 1 >= n) return Err(error("unterminated string"));
    const char e = in_[pos_ + 1];
    pos_ += 2;
    char simple = 0;
    switch (e) {
      case '"':
        simple = '"';
        break;
      case '\\':
        simple = '\\';
        break;
      case '/':
        simple = '/';
        break;
      case 'b':
        simple = '\b';
        break;
      case 'f':
        simple = '\f';
        break;
      case 'n':
        simple = '\n';
        break;
      case 'r':
        simple = '\r';
        break;
      case 't':
        simple = '\t';
        break;
      case 'u':
        break;
      default:
        // `pos_` goes back to the backslash so the error offset points at the escape.
        pos_ -= 2;
        return Err(error("invalid escape"));
    }
    if (e != 'u') {
      if (out != nullptr) out->push_back(simple);
      run = pos_;
      continue;
    }
    auto hex4 = [&](std::uint32_t& v) {
      if (pos_ + 4 > n) return false;
      v = 0;
      for (int k = 0; k < 4; ++k) {
        const int h = hex_value(in_[pos_ + static_cast<std::size_t>(k)]);
        if (h < 0) return false;
        v = v << 4 | static_cast<std::uint32_t>(h);
      }
      pos_ += 4;
      return true;
    };
    std::uint32_t cp = 0;
    if (!hex4(cp)) return Err(error("invalid \\u escape"));
    // A low surrogate with no high surrogate before it is refused.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return Err(error("lone surrogate"));
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      std::uint32_t low = 0;
      if (pos_ + 2 > n || in_[pos_] != '\\' || in_[pos_ + 1] != 'u') {
        return Err(error("lone surrogate"));
      }
      pos_ += 2;
      if (!hex4(low)) return Err(error("invalid \\u escape"));
      if (low < 0xDC00 || low > 0xDFFF) return Err(error("lone surrogate"));
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    if (out != nullptr) utf8_append(*out, cp);
    run = pos_;
  }
}

namespace {

// A byte value in its plain compact form at `i`: one to three digits without
// a leading zero, at most 255, and no further digit, fraction or exponent.
// Sets the value and the position behind it. Inlined: it runs once per byte of
// a snapshot's byte stores.
[[gnu::always_inline]] inline bool plain_byte_at(std::string_view in, std::size_t i,
                                                 unsigned& value, std::size_t& end) {
  const std::size_t n = in.size();
  // Yields 10 past the end. Any byte that is not a digit wraps to a value above 9 under unsigned
  // subtraction, so one check covers both cases.
  auto digit = [&](std::size_t k) {
    return k < n ? static_cast<unsigned>(static_cast<unsigned char>(in[k])) - '0' : 10u;
  };
  // E.g. "7," gives 7 and "255]" gives 255, while "256", "1234", "07", "3.0" and "1e2" are refused
  // here and left to read_u8.
  unsigned v = digit(i);
  if (v > 9) return false;
  std::size_t j = i + 1;
  if (const unsigned d1 = digit(j); d1 <= 9) {
    if (v == 0) return false;  // a leading zero
    v = v * 10 + d1;
    ++j;
    if (const unsigned d2 = digit(j); d2 <= 9) {
      v = v * 10 + d2;
      ++j;
      if (v > 255 || digit(j) <= 9) return false;
    }
  }
  if (j < n && (in[j] == '.' || in[j] == 'e' || in[j] == 'E')) return false;
  value = v;
  end = j;
  return true;
}

}  // namespace

JsonReader::Res<Bytes> JsonReader::read_bytes() {
  QUOREL_TRY_VOID(open_array());
  Bytes out;
  bool first = true;
  unsigned v = 0;
  std::size_t end = 0;
  while (true) {
    QUOREL_TRY(const bool more, next_element(first));
    if (!more) break;
    // A value plain_byte_at refuses, such as one after whitespace or with a sign, goes through
    // read_u8, which either yields the byte or gives the error.
    if (!plain_byte_at(in_, pos_, v, end)) {
      QUOREL_TRY(const std::uint8_t b, read_u8());
      out.push_back(b);
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(v));
    // E.g. [1,2, 3]: 1 is read after next_element and 2 by the loop below. The ", 3" stops that
    // loop, so next_element then takes the comma and the space.
    pos_ = end;
    // The compact form runs on while a ',' is directly followed by another
    // plain value; anything else goes back through the element steps above.
    while (pos_ + 1 < in_.size() && in_[pos_] == ',' && plain_byte_at(in_, pos_ + 1, v, end)) {
      out.push_back(static_cast<std::uint8_t>(v));
      pos_ = end;
    }
  }
  return out;
}

JsonReader::Status JsonReader::skip_value() { return skip_value_at_depth(); }

// Consumes one value of any kind without storing it. Containers recurse per member or element, and
// each level spends depth through open_object or open_array, so deep nesting is refused at the
// depth limit.
JsonReader::Status JsonReader::skip_value_at_depth() {
  const int c = peek();
  switch (c) {
    case '{': {
      QUOREL_TRY_VOID(open_object());
      bool first = true;
      std::string_view key;
      while (true) {
        QUOREL_TRY(const bool more, next_member(first, key));
        if (!more) return {};
        QUOREL_TRY_VOID(skip_value_at_depth());
      }
    }
    case '[': {
      QUOREL_TRY_VOID(open_array());
      bool first = true;
      while (true) {
        QUOREL_TRY(const bool more, next_element(first));
        if (!more) return {};
        QUOREL_TRY_VOID(skip_value_at_depth());
      }
    }
    case '"':
      // Checks escapes and UTF-8 only; both outputs are null, so nothing is stored.
      return scan_string(nullptr, nullptr);
    case 't':
    case 'f': {
      QUOREL_TRY(const bool b, read_bool());
      (void)b;
      return {};
    }
    case 'n':
      return read_null();
    // Anything else must be a number; lex_number refuses any other byte.
    default: {
      Number num;
      return lex_number(num);
    }
  }
}

// Whitespace is skipped first, so the returned view is exactly the value's text inside the input,
// and it lives only as long as the input does.
JsonReader::Res<std::string_view> JsonReader::read_raw_value() {
  skip_ws();
  const std::size_t begin = pos_;
  QUOREL_TRY_VOID(skip_value());
  return in_.substr(begin, pos_ - begin);
}

}  // namespace quorel
