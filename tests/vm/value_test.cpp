#include "vm/value.h"

#include <gtest/gtest.h>

#include <climits>

#include "vm/vm_rig.h"

namespace quorel {
namespace {

using testing::I;
using testing::S;
// Copies the bytes into a std::string so EXPECT_EQ can compare them with literals and print them
// on failure.
std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(VmValue, Forms) {
  struct Case {
    VmValue value;
    std::int32_t integer;
    std::string bytes;
    std::string text;
  };
  // A string converts to integer 0 even when it holds digits, as "42" does. Only to_text differs
  // from to_bytes: two-byte Shift_JIS input comes out as three UTF-8 bytes, and the three leading
  // mark bytes are dropped from the text but kept in the bytes.
  const Case cases[] = {
      {I(0), 0, "0", "0"},
      {I(-1), -1, "-1", "-1"},
      {I(INT32_MIN), INT32_MIN, "-2147483648", "-2147483648"},
      {I(INT32_MAX), INT32_MAX, "2147483647", "2147483647"},
      {S("42"), 0, "42", "42"},
      {S(""), 0, "", ""},
      // Shift_JIS, whatever the game's encoding; a UTF-8 mark selects UTF-8.
      {S("\x82\xa0"), 0, "\x82\xa0", "\xe3\x81\x82"},
      {S("\xef\xbb\xbf\xe3\x81\x84"), 0, "\xef\xbb\xbf\xe3\x81\x84", "\xe3\x81\x84"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(c.value.to_int(), c.integer);
    EXPECT_EQ(text_of(c.value.to_bytes()), c.bytes);
    EXPECT_EQ(c.value.to_text(), c.text);
  }
  // operator== compares kind and content, so a default value equals I(0) while I(5) differs from
  // S("5"), even though equals() below treats those two as equal.
  EXPECT_EQ(VmValue(), I(0));
  EXPECT_NE(I(5), S("5"));  // identity, not script equality
}

TEST(VmValue, Equals) {
  struct Case {
    VmValue left;
    VmValue right;
    bool equal;
  };
  // An integer matches a string only when the string is exactly its decimal form: "05", a trailing
  // space, an embedded NUL, the empty string and a number beyond the int32 range all compare
  // unequal.
  const Case cases[] = {
      {I(5), I(5), true},
      {I(5), I(6), false},
      {S("ab"), S("ab"), true},
      {S("ab"), S("abc"), false},
      {I(5), S("5"), true},
      {S("5"), I(5), true},
      {I(5), S("05"), false},
      {I(5), S("5 "), false},
      {I(-1), S("-1"), true},
      {I(7), VmValue::of_str(std::string_view("7\0", 2)), false},
      {I(INT32_MIN), S("-2147483648"), true},
      {I(0), S(""), false},
      {I(1), S("100000000000000000000"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VmValue::equals(c.left, c.right), c.equal)
        << c.left.to_text() << " vs " << c.right.to_text();
  }
}

TEST(VmValue, Add) {
  struct Case {
    VmValue left;
    VmValue right;
    VmValue sum;
  };
  // Integer addition wraps in 32 bits, so INT32_MAX + 1 gives INT32_MIN. A string on either side
  // turns it into concatenation of the decimal text, so S("") + I(0) gives S("0").
  const Case cases[] = {
      {I(2), I(3), I(5)},
      {I(INT32_MAX), I(1), I(INT32_MIN)},
      {I(INT32_MIN), I(-1), I(INT32_MAX)},
      {I(1), S("a"), S("1a")},
      {S("a"), I(-2), S("a-2")},
      {S("a"), S("b"), S("ab")},
      {S(""), I(0), S("0")},
  };
  for (const auto& c : cases) EXPECT_EQ(VmValue::add(c.left, c.right), c.sum);
}

}  // namespace
}  // namespace quorel
