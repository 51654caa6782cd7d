#include "runtime/translation/speaker_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorel {
namespace {

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(SpeakerSplit, Conventions) {
  struct Case {
    std::string text;
    std::optional<std::string> speaker;
    std::string body;
  };
  const std::vector<Case> cases = {
      // Name in brackets, each pair, with and without a colon after it.
      {"\u3010Guard\u3011\u300CHello\u300D", "Guard", "\u300CHello\u300D"},
      {"\uFF3BGuard\uFF3D\uFF1AHello", "Guard", "Hello"},
      {"[Guard]: Hello", "Guard", "Hello"},
      {"[ Guard ] :  Hello", "Guard", "Hello"},
      {"<Guard>Hello", "Guard", "Hello"},
      {"\u3008Guard\u3009Hello", "Guard", "Hello"},
      {"\uFF1CGuard\uFF1E Hello", "Guard", "Hello"},
      {"\u300AGuard\u300B Hello", "Guard", "Hello"},
      {"[Guard]::Hello", "Guard", ":Hello"},  // one colon at most
      {"[Guard]\uFF1A:Hello", "Guard", ":Hello"},
      // The first closing bracket ends the name; a later one is not tried.
      {"[A]B]C", "A", "B]C"},
      // Refused brackets: empty name, nothing after, no closing bracket.
      {"\u3010\u3011Hello", std::nullopt, "\u3010\u3011Hello"},
      {"\u3010Guard\u3011", std::nullopt, "\u3010Guard\u3011"},
      {"\u3010Guard\u3011 \uFF1A ", std::nullopt, "\u3010Guard\u3011 \uFF1A"},
      {"[Guard Hello", std::nullopt, "[Guard Hello"},
      // A bracket pair not at the start is text.
      {"Say [this]", std::nullopt, "Say [this]"},
      // Name line above a quoted or parenthesised line.
      {"Guard\n\u300CHello\u300D", "Guard", "\u300CHello\u300D"},
      {"Guard\r\n\u300EHello\u300F", "Guard", "\u300EHello\u300F"},
      {"Guard\n(laughs)", "Guard", "(laughs)"},
      {"\u30D2\u30C8\n\uFF08\u7B11\uFF09", "\u30D2\u30C8", "\uFF08\u7B11\uFF09"},
      {"Old Guard \n \u300CHi\u300D\nmore", "Old Guard", "\u300CHi\u300D\nmore"},
      {"Guard\nHello", std::nullopt, "Guard\nHello"},
      {"Hello there.\n\u300CHi\u300D", std::nullopt, "Hello there.\n\u300CHi\u300D"},
      {"\u300CA\u300D\n\u300CB\u300D", std::nullopt, "\u300CA\u300D\n\u300CB\u300D"},
      {"Wait\u2026\n(sigh)", std::nullopt, "Wait\u2026\n(sigh)"},
      // Name straight before 「.
      {"\u30D2\u30C8\u300C\u3053\u3093\u306B\u3061\u306F\u300D", "\u30D2\u30C8",
       "\u300C\u3053\u3093\u306B\u3061\u306F\u300D"},
      {"Guard \u300CHi\u300D", "Guard", "\u300CHi\u300D"},
      {"Guard Two\u300CHi\u300D", std::nullopt, "Guard Two\u300CHi\u300D"},
      {"Guard\u3000Two\u300CHi\u300D", std::nullopt, "Guard\u3000Two\u300CHi\u300D"},
      {"Hm?\u300CHi\u300D", std::nullopt, "Hm?\u300CHi\u300D"},
      {"\u3042\u3001\u300CHi\u300D", std::nullopt, "\u3042\u3001\u300CHi\u300D"},
      {"\u300CHello\u300D", std::nullopt, "\u300CHello\u300D"},
      // Nothing to split.
      {"Hello", std::nullopt, "Hello"},
      {" \r\n Hello \u3000", std::nullopt, "Hello"},
      {"   \u3000\r\n", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const SpeakerBody got = split_speaker_body(c.text);
    EXPECT_EQ(got.speaker, c.speaker);
    EXPECT_EQ(got.body, c.body);
  }
}

// The limits count characters, not bytes: a kana is three UTF-8 bytes.
TEST(SpeakerSplit, NameLengthLimits) {
  const std::string kana = "\u3042";
  struct Case {
    std::string text;
    std::optional<std::string> speaker;
  };
  const std::vector<Case> cases = {
      {"\u3010" + repeat(kana, 24) + "\u3011Hi", repeat(kana, 24)},
      // 25 characters fail the brackets; the text then has no line feed and no 「.
      {"\u3010" + repeat(kana, 25) + "\u3011Hi", std::nullopt},
      // ... but a refused bracket can still be a name line.
      {"\u3010" + repeat(kana, 25) + "\u3011\n\u300CHi\u300D", std::nullopt},
      // An empty bracketed name is refused by the brackets, not by the name line.
      {"[ ]\n\u300CHi\u300D", "[ ]"},
      {repeat(kana, 16) + "\n\u300CHi\u300D", repeat(kana, 16)},
      {repeat(kana, 17) + "\n\u300CHi\u300D", std::nullopt},
      {repeat(kana, 12) + "\u300CHi\u300D", repeat(kana, 12)},
      {repeat(kana, 13) + "\u300CHi\u300D", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split_speaker_body(c.text).speaker, c.speaker);
  }
}

}  // namespace
}  // namespace quorel
