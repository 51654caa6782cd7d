/*
 * Checks IniDocument's line grammar through a table of lookups: each case builds a document from
 * raw bytes and asks get for one section and key, expecting a value or its absence. Sections and
 * keys are looked up without regard to ASCII case, while values keep theirs. Further tests cover
 * which sections exist after parsing text, the signed and unsigned number getters, and
 * decode_ini_bytes, which leaves valid UTF-8 untouched.
 */
#include "ini/ini.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorel {
namespace {

struct IniLookupCase {
  const char* what;
  std::string text;
  const char* section;
  const char* key;
  // An empty expected value means the lookup must find nothing.
  std::optional<std::string> expected;
};

class IniGrammarTest : public ::testing::TestWithParam<IniLookupCase> {};

TEST_P(IniGrammarTest, Lookup) {
  const IniLookupCase& c = GetParam();
  const IniDocument doc = IniDocument::from_bytes(as_bytes(c.text));
  const auto got = doc.get(c.section, c.key);
  if (c.expected) {
    ASSERT_TRUE(got.has_value()) << c.what;
    EXPECT_EQ(*got, *c.expected) << c.what;
  } else {
    // gtest evaluates the streamed message only when the expectation fails, that is when got holds
    // a value, so the dereference only runs when there is one.
    EXPECT_FALSE(got.has_value()) << c.what << ": got '" << *got << "'";
  }
}

// Several cases look up a section or key in a different case from the text, which also checks the
// case rules. In the lone CR case, "[s]\rk=v" is a single header line, so k=v is ignored as
// trailing text.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniGrammarTest,
    ::testing::Values(
        IniLookupCase{"byte-order mark before the first header", "\xEF\xBB\xBF[Script]\nfile=a.arc",
                      "script", "file", "a.arc"},
        IniLookupCase{"key trimmed and lower-cased, value keeps case", "[s]\nKey = Value", "S",
                      "KEY", "Value"},
        IniLookupCase{"last occurrence wins", "[s]\nKEY=1\nkey=2", "s", "key", "2"},
        IniLookupCase{"header trimmed, trailing text ignored", "[ Display ] trailing\nw=1",
                      "display", "w", "1"},
        IniLookupCase{"'[' without ']' is a key", "[s]\n[a=b", "s", "[a", "b"},
        IniLookupCase{"empty key skips the line", "[s]\n=value", "s", "", std::nullopt},
        IniLookupCase{"empty value is stored", "[s]\nname=", "s", "name", ""},
        IniLookupCase{"'[]' returns to the unnamed section", "top=1\n[s]\nx=1\n[]\nlate=2", "",
                      "late", "2"},
        IniLookupCase{"repeated header continues the section", "[font]\na=1\n[x]\n[FONT]\na=3",
                      "font", "a", "3"},
        IniLookupCase{"CR LF line ends", "[s]\r\nk=v\r\nj=w\r\n", "s", "j", "w"},
        IniLookupCase{"lone CR is no line break", "[s]\rk=v", "s", "k", std::nullopt},
        IniLookupCase{"blanks then '#' is a comment", "[s]\n   # k=v", "s", "# k", std::nullopt},
        IniLookupCase{"';' comment", "[s]\n;k=v", "s", ";k", std::nullopt},
        IniLookupCase{"inner comment marker is text", "[s]\ntitle=A ; B", "s", "title", "A ; B"},
        IniLookupCase{"inline '#' is text", "[s]\na=1 # note", "s", "a", "1 # note"},
        IniLookupCase{"only the first '=' splits", "[s]\na=b=c", "s", "a", "b=c"},
        IniLookupCase{"ideographic space trimmed", "[s]\n\xE3\x80\x80k=v\xE3\x80\x80", "s", "k",
                      "v"},
        IniLookupCase{"byte-order mark not trimmed from a value", "[s]\nk=\xEF\xBB\xBFv", "s", "k",
                      "\xEF\xBB\xBFv"},
        IniLookupCase{"non-ASCII key only ASCII-lower-cased", "[s]\n\xC3\x89T\xC3\x89=1", "s",
                      "\xC3\x89t\xC3\x89", "1"},
        IniLookupCase{"line without '=' ignored", "[s]\njust words\nk=v", "s", "just words",
                      std::nullopt},
        IniLookupCase{"Shift_JIS file through the text guess",
                      "[cdinfo]\nname=\x83\x65\x83\x58\x83\x67", "cdinfo", "name",
                      "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"}));

TEST(IniDocumentTest, SectionsComeIntoBeing) {
  // Empty text has no sections, not even the unnamed one.
  const IniDocument empty = IniDocument::parse("");
  EXPECT_FALSE(empty.has_section(""));
  EXPECT_TRUE(empty.sections().empty());

  // "[Display" has no ']' and no '=', so it is ignored and creates no section. A header on its own
  // creates its section, and "[]" creates the unnamed one.
  const IniDocument doc = IniDocument::parse("[Display\n[Empty]\n[]\n[FONT]");
  EXPECT_TRUE(doc.has_section("empty"));
  EXPECT_TRUE(doc.has_section("EMPTY"));
  EXPECT_TRUE(doc.has_section(""));
  EXPECT_TRUE(doc.has_section("font"));
  EXPECT_FALSE(doc.has_section("display"));

  // A key before any header creates the unnamed section.
  const IniDocument keyed = IniDocument::parse("k=v");
  EXPECT_TRUE(keyed.has_section(""));
}

struct NumberCase {
  const char* value;
  std::optional<std::int32_t> i32;
  std::optional<std::uint32_t> u32;
};

TEST(IniDocumentTest, NumericGetters) {
  // Only plain ASCII decimal digits are accepted, with one optional sign, surrounding blanks and
  // leading zeros. Anything out of range gives no value, and the unsigned getter rejects any minus
  // sign.
  const NumberCase cases[] = {
      {"-5", -5, std::nullopt},
      {"+7", 7, 7u},
      {" 42 ", 42, 42u},
      {"2147483647", 2147483647, 2147483647u},
      {"-2147483648", INT32_MIN, std::nullopt},
      {"2147483648", std::nullopt, 2147483648u},
      {"4294967295", std::nullopt, 4294967295u},
      {"4294967296", std::nullopt, std::nullopt},
      {"99999999999999999999", std::nullopt, std::nullopt},
      {"-1", -1, std::nullopt},
      {"1.5", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"1 2", std::nullopt, std::nullopt},
      {"12abc", std::nullopt, std::nullopt},
      {"+-3", std::nullopt, std::nullopt},
      {"007", 7, 7u},
      {"\xEF\xBC\x91", std::nullopt, std::nullopt},  // full-width digit
  };
  for (const NumberCase& c : cases) {
    const IniDocument doc = IniDocument::parse(std::string("[n]\nv=") + c.value);
    EXPECT_EQ(doc.get_i32("n", "v"), c.i32) << "'" << c.value << "'";
    // The section and key are upper-cased here to check that number lookups ignore ASCII case too.
    EXPECT_EQ(doc.get_u32("N", "V"), c.u32) << "'" << c.value << "'";
  }
  const IniDocument doc = IniDocument::parse("[n]\nv=1");
  EXPECT_EQ(doc.get_i32("n", "missing"), std::nullopt);
  EXPECT_EQ(doc.get_i32("missing", "v"), std::nullopt);
}

TEST(IniDocumentTest, ValidUtf8IsTakenAsItStands) {
  // "テスト" in UTF-8 would also be readable through the guess; it must not be re-decoded.
  const std::string utf8 = "[s]\nt=\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";
  // Valid UTF-8 comes back unchanged even though the encoding guess could also read it.
  EXPECT_EQ(decode_ini_bytes(as_bytes(utf8)), utf8);
  const IniDocument doc = IniDocument::from_bytes(as_bytes(utf8));
  EXPECT_EQ(doc.get("s", "t"), "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88");
}

}  // namespace
}  // namespace quorel
