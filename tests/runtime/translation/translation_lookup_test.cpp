// Keys, the two lookups, the prepared overlay, the remembered dialogue and the
// font directories.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "runtime/translation/translation_state.h"
#include "translation_test_util.h"

namespace quorel {
namespace {

// Each case is checked twice: once for its output and once to show the output maps to itself.
// Trace of the second case: the leading CR LF and space and the trailing space and U+3000 are
// trimmed, leaving "a\r\rb"; each lone CR becomes LF, giving "a\n\nb".
TEST(TranslationKey, NormalisesLineEndsAndTrims) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"\r\n a\r\rb \u3000", "a\n\nb"},
      {"a\r\nb", "a\nb"},
      {"a\rb", "a\nb"},
      {"a\n\rb", "a\n\nb"},
      {"a\r\n\r\nb", "a\n\nb"},
      {"\u3000\u00A0 \t", ""},
      {"  a  b  ", "a  b"},
      {"\u3000\u3053\u3093\u3000", "\u3053\u3093"},
      // Not White_Space: the zero-width space stays.
      {"\u200Bx", "\u200Bx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(normalize_translation_key(c.in), c.out);
    EXPECT_EQ(normalize_translation_key(c.out), c.out);  // idempotent
  }
}

// The rewrite one byte at a time, which the normaliser's copying of whole
// runs between carriage returns must agree with.
std::string plain_key(std::string_view text) {
  // Trimming comes first, so a CR LF at either end is removed with the white space instead of
  // being turned into a line feed that would then survive.
  const std::string_view trimmed = trim_white_space(text);
  std::string out;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if (trimmed[i] != '\r') {
      out.push_back(trimmed[i]);
      continue;
    }
    out.push_back('\n');
    // Only a carriage return looks ahead, so CR LF becomes one LF while LF CR becomes two, as the
    // "a\n\rb" case above expects.
    if (i + 1 < trimmed.size() && trimmed[i + 1] == '\n') ++i;
  }
  return out;
}

// The fixed seed 31 makes all 3000 rounds the same on every run; each text joins 0 to 15 pieces,
// so runs of carriage returns, CR LF pairs, White_Space at either end and a lone 0xFF byte, which
// is never valid UTF-8, meet in many orders.
TEST(TranslationKey, CopyingRunsAgreesWithTheRewriteByteByByte) {
  static const char* const kPieces[] = {"a",      "\r",     "\n",     " ",      "\t", "\u3000",
                                        "\u00A0", "\u3042", "\u200B", "\xFF", "\r\n"};
  std::mt19937 rng(31);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // The count is rng() % 16, so from 0 to 15 pieces; a count of zero tests the empty text.
    for (unsigned n = rng() % 16; n > 0; --n) text += kPieces[rng() % std::size(kPieces)];
    // ASSERT stops at the first mismatch, and PrintToString shows the text with its control and
    // invalid bytes escaped.
    ASSERT_EQ(normalize_translation_key(text), plain_key(text)) << ::testing::PrintToString(text);
  }
}

// Letters from several scripts count, including the long vowel mark U+30FC and the fullwidth A;
// digits, fullwidth digits, punctuation, corner brackets and invalid bytes do not.
TEST(TranslationKey, HasLetter) {
  for (const char* s : {"a", "12a", "\u3042", "\u4E00", "\u30FC", "\uFF21"}) {
    EXPECT_TRUE(has_letter(s)) << s;
  }
  for (const char* s : {"", "123", "...", "\u2026\u2026", "\u3001\u3002", "\uFF10\uFF11", "!?",
                        "\u300C\u300D", "\xFF\xFE"}) {
    EXPECT_FALSE(has_letter(s)) << s;
  }
}

// One state holding each table, for the lookup table below.
TranslationState lookup_state() {
  // show must be true, since with it false no lookup answers. "all" sits in every table and "both"
  // in the two dialogue tables, so the answers reveal which table each lookup tries first.
  TranslationState s;
  s.show = true;
  s.short_strings = {{"Guard", "Wache"}, {"all", "from-short"}};
  s.overlay_strings = {{"Yes", "Ja"}, {"all", "from-overlay-strings"}};
  s.live_entries = {
      {"line one", "L1"}, {"a\r\nb", "inner-crlf"}, {"both", "from-live"}, {"all", "from-live"}};
  s.overlay_dialogue = {{"c\nd", "inner-lf"}, {"both", "from-overlay"}, {"all", "from-overlay"}};
  return s;
}

// Both lookups trim the ends. Only lookup_exact strips a bracket pair and the white space inside
// it, and it matches inner CR LF only as stored, so "c\r\nd" misses. lookup also tries the
// normalised key, which turns "c\r\nd" into "c\nd". For "all", lookup_exact answers from
// short_strings, while lookup answers from live_entries.
TEST(TranslationLookup, ShortTextAndDialogueOrders) {
  struct Case {
    std::string text;
    std::optional<std::string> exact;   // lookup_exact
    std::optional<std::string> dialog;  // lookup
  };
  const std::vector<Case> cases = {
      {"Guard", "Wache", "Wache"},
      {"  Guard \u3000", "Wache", "Wache"},
      {"\u3010Guard\u3011", "Wache", std::nullopt},  // only short texts lose brackets
      {"\u3010 Guard\u3000\u3011", "Wache", std::nullopt},
      {" \u3010Guard\u3011 ", "Wache", std::nullopt},
      {"\u3010\u3011", std::nullopt, std::nullopt},
      {"\u3010 \u3011", std::nullopt, std::nullopt},
      {"\u3010\u3000\u3011", std::nullopt, std::nullopt},
      {"Yes", "Ja", "Ja"},
      {"line one\r\n", "L1", "L1"},
      // Inner CR LF: the unchanged text finds it; an inner LF entry needs the key.
      {"a\r\nb", "inner-crlf", "inner-crlf"},
      {"  a\r\nb  ", "inner-crlf", "inner-crlf"},
      {"c\r\nd", std::nullopt, "inner-lf"},
      {"c\nd", "inner-lf", "inner-lf"},
      // live_entries before overlay_dialogue; the short tables before both for lookup_exact.
      {"both", "from-live", "from-live"},
      {"\u3000both", "from-live", "from-live"},
      {"all", "from-short", "from-live"},
      {"   ", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"unknown", std::nullopt, std::nullopt},
  };
  TranslationState s = lookup_state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(s.lookup_exact(c.text), c.exact);
    EXPECT_EQ(s.lookup(c.text), c.dialog);
  }
  // With the display off, nothing is answered, whatever the tables hold.
  s.show = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(s.lookup_exact(c.text), std::nullopt);
    EXPECT_EQ(s.lookup(c.text), std::nullopt);
  }
}

// Each step adds a table and shows which one lookup prefers. overlay_strings alone answers after "
// x\r\n" is trimmed. short_strings then wins over it. overlay_dialogue then wins over both, while
// lookup_exact still prefers short_strings.
TEST(TranslationLookup, DialogueFallsBackToShortTables) {
  TranslationState s;
  s.show = true;
  s.overlay_strings = {{"x", "from-overlay-strings"}};
  EXPECT_EQ(s.lookup(" x\r\n"), "from-overlay-strings");
  s.short_strings = {{"x", "from-short"}};
  EXPECT_EQ(s.lookup("x"), "from-short");
  s.overlay_dialogue = {{"x", "from-overlay"}};
  EXPECT_EQ(s.lookup("x"), "from-overlay");
  EXPECT_EQ(s.lookup_exact("x"), "from-short");
}

// "entries" fills both overlay tables, and "dialogue" then overrides A in overlay_dialogue only.
// Non-string values (N:7, C:1) and the unknown "other" member are skipped, and the earlier "old"
// row is gone. The count is 3: A and B from entries plus A from dialogue.
TEST(TranslationOverlay, ExplicitTablesWinOverEntries) {
  TranslationState s;
  s.overlay_dialogue = {{"old", "gone"}};
  const std::string text =
      R"({"entries":{"A":"y","B":"z","N":7},"dialogue":{"A":"x"},"strings":{"C":1},"other":{"D":"w"}})";
  const auto count = s.load_overlay(as_bytes(text));
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 3u);
  EXPECT_EQ(s.overlay_dialogue, (TranslationTable{{"A", "x"}, {"B", "z"}}));
  EXPECT_EQ(s.overlay_strings, (TranslationTable{{"A", "y"}, {"B", "z"}}));
  // This load turns show on; the next tests show that a load yielding nothing leaves show as it
  // was.
  EXPECT_TRUE(s.show);
  EXPECT_EQ(s.lookup("A"), "x");
  EXPECT_EQ(s.lookup_exact("A"), "y");
}

// The count is still 3 because every string member of each object is counted, even though entries'
// A is overridden in both tables.
TEST(TranslationOverlay, EntriesCountEvenWhenBothTablesHaveThem) {
  TranslationState s;
  const std::string text = R"({"dialogue":{"A":"x"},"strings":{"A":"y"},"entries":{"A":"z"}})";
  const auto count = s.load_overlay(as_bytes(text));
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 3u);
  EXPECT_EQ(s.overlay_dialogue, (TranslationTable{{"A", "x"}}));
  EXPECT_EQ(s.overlay_strings, (TranslationTable{{"A", "y"}}));
}

// Any valid JSON without a usable object of string values empties both overlay tables and returns
// 0. This includes an array, a bare string, an empty object, members of the wrong type, or a table
// whose only value is a number.
TEST(TranslationOverlay, ValidJsonWithoutTablesEmptiesThem) {
  for (const std::string text :
       {"[1,2]", "\"x\"", "{}", R"({"dialogue":[],"strings":"s"})", R"({"dialogue":{"A":5}})"}) {
    SCOPED_TRACE(text);
    TranslationState s;
    s.overlay_dialogue = {{"old", "gone"}};
    s.overlay_strings = {{"old", "gone"}};
    const auto count = s.load_overlay(as_bytes(text));
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 0u);
    EXPECT_TRUE(s.overlay_dialogue.empty());
    EXPECT_TRUE(s.overlay_strings.empty());
    EXPECT_FALSE(s.show);  // as it was
  }
}

// The inputs include empty text, unclosed objects, a bare byte pair, an invalid byte inside a
// string and trailing text. Comparing dumps of the whole state proves a failed parse leaves no
// partial change.
TEST(TranslationOverlay, InvalidJsonChangesNothing) {
  for (const std::string text : {"", "{", R"({"dialogue":{"A":"x"})", "\xEF\xBB",
                                 "{\"a\":\"\xFF\"}", R"({"dialogue":{"A":"x"}} trailing)"}) {
    SCOPED_TRACE(text);
    TranslationState s;
    s.overlay_dialogue = {{"old", "kept"}};
    const std::string before = test::dump_state(s);
    const auto count = s.load_overlay(as_bytes(text));
    ASSERT_FALSE(count);
    EXPECT_EQ(count.error().kind, TranslationError::Kind::InvalidOverlay);
    EXPECT_EQ(test::dump_state(s), before);
  }
}

TEST(TranslationState, StartsEmptyAndSilent) {
  const TranslationState s;
  EXPECT_FALSE(s.enabled);
  EXPECT_FALSE(s.show);
  EXPECT_EQ(s.generation, 0u);
  EXPECT_EQ(s.serial_counter, 0u);
  EXPECT_TRUE(s.request.empty());
  EXPECT_FALSE(s.unit || s.options_request || s.batch || s.last_text || s.last_speaker ||
               s.last_labels || s.target_language);
  EXPECT_TRUE(s.text_context.font_dirs.empty() && s.text_context.fallback_font_files.empty());
  EXPECT_FALSE(s.text_context.language || s.text_context.custom_font_path ||
               s.text_context.translation_font_path);
  EXPECT_EQ(s.lookup("x"), std::nullopt);
}

// remember_dialogue keeps the speaker and text untrimmed. A value that is empty or only
// White_Space is stored as none; the U+3000 speaker and the CR LF text show this.
TEST(TranslationState, RemembersDialogueUntrimmedAndBlankAsNone) {
  struct Case {
    std::optional<std::string> speaker;
    std::string text;
    std::optional<std::string> last_speaker;
    std::optional<std::string> last_text;
  };
  const std::vector<Case> cases = {
      {"Guard", "Hello", "Guard", "Hello"},
      {" Guard ", " Hello ", " Guard ", " Hello "},
      {"\u3000", "Hello", std::nullopt, "Hello"},
      {std::nullopt, "\r\n", std::nullopt, std::nullopt},
      {"", "", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    TranslationState s = test::active_state();
    s.remember_dialogue(c.speaker, c.text);
    EXPECT_EQ(s.last_speaker, c.last_speaker);
    EXPECT_EQ(s.last_text, c.last_text);
    EXPECT_FALSE(s.unit);  // no request is made
    EXPECT_TRUE(s.request.empty());
  }
}

// The eight spellings reduce to four because trailing and doubled slashes compare equal by
// component. The first spelling seen is kept in insertion order, and the relative "data/fonts"
// stays distinct from "/data/fonts".
TEST(TranslationState, FontDirectoriesCompareByComponent) {
  TranslationState s;
  for (const char* dir : {"/data/fonts", "/data/fonts/", "/data//fonts", "/data/fonts//",
                          "/data/cjk", "data/fonts", "/data/fonts/cjk", "/data/cjk/"}) {
    s.add_fonts_dir(dir);
  }
  const std::vector<std::filesystem::path> want = {"/data/fonts", "/data/cjk", "data/fonts",
                                                   "/data/fonts/cjk"};
  EXPECT_EQ(s.text_context.font_dirs, want);
}

}  // namespace
}  // namespace quorel
