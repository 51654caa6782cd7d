// Pins the message window's fitting bit for bit: the chosen size, the line
// breaks, the exported boxes and a hash of the drawn pixels for a set of
// windows, among them the dialogue benchmark's. A copy of the plain wrapping
// rule is kept here so that every faster wrap can be checked against it on
// random text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/fnv1a.h"
#include "encoding/unicode.h"
#include "render/text/bidi.h"
#include "render/text/line_wrap.h"
#include "render/text/message_window.h"
#include "render/text/shaped_test_fonts.h"
#include "render/text/shaping.h"
#include "render/text/text_layout.h"
#include "render/text/text_test_support.h"

namespace quorel {
namespace {

using testing::fixture_renderer;

using testing::ShapedFonts;
using testing::u8;

// Path of an optional system CJK fallback font; tests that need it skip it, or skip that context,
// when the file is absent.
const std::filesystem::path kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// FNV-1a, 64 bits, of raw values.
struct Hash {
  // Takes every byte fed through bytes(); the digest is read from it once all fields are in.
  Fnv1a64 fnv;
  void bytes(const void* p, std::size_t n) {
    fnv.bytes(ByteView(static_cast<const std::uint8_t*>(p), n));
  }
  // Hashes the object representation of v, so the digest depends on every bit of the value, down
  // to a float's last bit.
  template <typename T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }
};

// Formats v as exactly 16 lowercase hex digits, most significant first and zero padded: 0x1f gives
// 000000000000001f.
std::string hex(std::uint64_t v) {
  char buf[17];
  // Fills from the right, taking the low four bits at each step, so small values get leading
  // zeros.
  for (int i = 15; i >= 0; --i) {
    buf[i] = "0123456789abcdef"[v & 15];
    v >>= 4;
  }
  buf[16] = '\0';
  return buf;
}

// Hashes each box's byte range and geometry in order, so an added, dropped, reordered or moved box
// changes the result.
std::uint64_t boxes_hash(const std::vector<TextLayoutBox>& boxes) {
  Hash h;
  for (const TextLayoutBox& b : boxes) {
    h.value(b.byte_start);
    h.value(b.byte_end);
    h.value(b.x);
    h.value(b.y);
    h.value(b.width);
    h.value(b.height);
  }
  return h.fnv.value();
}

// Cycles through pattern until count code points are out, then encodes them as UTF-8; the last
// copy of the pattern may be cut partway.
std::string repeat_to(std::u32string_view pattern, std::size_t count) {
  std::u32string out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(pattern[i % pattern.size()]);
  return u8(out);
}

// The long dialogue body shared by several window cases; some cases take a byte prefix of it.
std::string japanese_body() {
  return repeat_to(U"「きょうはいい天気ですね。」あのひとはそういって、日本語のほんをよみました。",
                   400);
}

// One window drawn, summed up: result, the size read from the first body
// box, where the lines break (byte offsets into the exported text) and hashes.
std::string draw_and_describe(const std::string& body, const std::optional<std::string>& speaker,
                              const Rect& rect, const TextStyle& style, bool rtl,
                              const TextContext& context, const TextRenderer& prototype) {
  // Draws with a copy, so every case starts from the prototype's state.
  TextRenderer renderer = prototype;
  // 800 by 200 px, so the clipped case's rect (700, 160, 300 by 100) runs past the right and
  // bottom edges.
  Surface surface(800, 200);
  std::vector<TextLayoutBlock> blocks;
  // blocks receives the exported text regions, each named by block_id, whose text and boxes are
  // summed up below.
  const MessageWindowResult r = draw_message_window(renderer, surface, rect, speaker, body, style,
                                                    0xFF00FFFFu, rtl, context, &blocks);
  std::string out = "lines=" + std::to_string(r.lines) + " height=" + std::to_string(r.height);
  Hash pixels;
  // Taken after drawing, so the hash covers everything drawn into the surface, including what the
  // speaker box drew.
  pixels.bytes(surface.pixels.data(), surface.pixels.size());
  for (const TextLayoutBlock& block : blocks) {
    out += " " + block.block_id + ":";
    // A block without clusters prints no box_h.
    if (!block.clusters.empty()) out += "box_h=" + std::to_string(block.clusters[0].height);
    out += " breaks=";
    // The byte offset of each line feed in the exported text goes out followed by a comma; an
    // empty list means the block is one line.
    for (std::size_t i = 0; i < block.text.size(); ++i) {
      if (block.text[i] == '\n') out += std::to_string(i) + ",";
    }
    Hash text;
    text.bytes(block.text.data(), block.text.size());
    out += " text=" + hex(text.fnv.value()) + " boxes=" + hex(boxes_hash(block.clusters));
  }
  out += " pixels=" + hex(pixels.fnv.value());
  return out;
}

// The shaped fixture plus a second font for Hebrew letters the first lacks,
// with narrower, lower glyphs so that the order of the runs shows.
struct TwoFonts : ShapedFonts {
  TwoFonts() {
    // Starts from the fixture spec for just these two Hebrew letters, so every other character
    // still falls to the first font.
    auto spec = fixtures::spec_for(U"\u05D3\u05D4");
    spec.box_top = 400;
    // Every glyph of the second font gets the same advance, unlike the first font's.
    for (auto& g : spec.glyphs) g.advance = 600;
    fixtures::write_file(dir / "second.ttf", fixtures::build_fixture_font(spec));
    // Assigning replaces the fallback list, so this file is the only fallback.
    context.fallback_font_files = {dir / "second.ttf"};
  }
};

// Outline and shadow are both set to 1 so the pixel hash also covers outline and shadow drawing.
TextStyle bench_style(float size) {
  TextStyle style;
  style.size = size;
  style.outline = 1;
  style.shadow = 1;
  return style;
}

struct WindowCase {
  const char* name;
  std::string body;
  std::optional<std::string> speaker;
  Rect rect;
  float size;
  bool rtl;
};

// Order matters: check_windows pairs case i with expected string i in each StayTheSame test below.
std::vector<WindowCase> window_cases() {
  const Rect bench_rect{20, 20, 760, 150};
  return {
      {"benchmark window", japanese_body(), std::string("Speaker"), bench_rect, 72.0f, false},
      {"no speaker", japanese_body(), std::nullopt, bench_rect, 72.0f, false},
      {"mixed scripts and breaks",
       u8(U"Hello, world! well-known a/b/c \u3053\u3093\u306B\u3061\u306F\u3001"
          U"\u4E16\u754C\u3002\r\n\r\n\u300C\u304A\u300D abcde\u0301fg\u200Bxyz "
          U"soft\u00ADhyphen \u200Emark\nlast line"),
       std::string("  Name  "), bench_rect, 40.0f, false},
      {"right to left",
       u8(U"\u05D0\u05D1 \u05D2\u05D0\u05B8 abc \u05D1\u05D2\u05D0 \u05D0\u05D1\u05D2 "
          U"\u05D0\u05D1\u05D2\u05D0\u05D1\u05D2"),
       u8(U"\u05D0\u05D1"), Rect{0, 0, 300, 80}, 30.0f, true},
      {"small window long word", "abcdefghijklmnopqrstuvwxyz0123456789", std::string("N"),
       Rect{10, 150, 100, 40}, 50.0f, false},
      {"clipped at the surface edge", japanese_body().substr(0, 120), std::string("Speaker"),
       Rect{700, 160, 300, 100}, 24.0f, false},
      {"blank body", "  \n ", std::string("Speaker"), bench_rect, 20.0f, false},
      {"ill-formed UTF-8", "ab\xFF\xE3\x81 cd\xED\xA0\x80" + japanese_body().substr(0, 60),
       std::string("N\xC3"), Rect{0, 0, 400, 120}, 30.0f, false},
      {"right to left runs of two fonts",
       u8(U"\u05D0\u05D3\u05D1\u05D4\u05B8 \u05D2\u05D3 abc \u05D4\u05D0 123 \u05D3\u05D3\u05D1\n"
          U"\u05D0\u05D4"),
       std::nullopt, Rect{10, 10, 320, 150}, 28.0f, true},
  };
}

// Needs one expected string per case; a case added to window_cases needs a new string in every
// StayTheSame test, or the ASSERT ends the check before any window is compared.
void check_windows(const TextContext& context, const std::vector<const char*>& expected) {
  const TextRenderer renderer = fixture_renderer();
  const auto cases = window_cases();
  ASSERT_EQ(cases.size(), expected.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const WindowCase& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        draw_and_describe(c.body, c.speaker, c.rect, bench_style(c.size), c.rtl, context, renderer),
        expected[i]);
  }
}

// The plain wrapping rule, kept as it was before the wrap was made faster:
// tokens of code points, every candidate line measured afresh.
namespace reference {

// Inclusive range test.
constexpr bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// Break spaces form their own white tokens and end word tokens; the wrap drops them at the start
// of a line and at a break.
bool is_break_space(char32_t c) {
  return in(c, 0x09, 0x0C) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         in(c, 0x2000, 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}
// Each such character becomes a token of its own, so a break may fall between any two kana or
// ideographs.
bool is_kana_or_cjk(char32_t c) {
  return in(c, 0x3040, 0x30FF) || in(c, 0x3400, 0x9FFF) || in(c, 0xF900, 0xFAFF) ||
         in(c, 0xFF66, 0xFF9F);
}
// Characters forbidden at either end of a line also start single-character tokens in tokenize.
bool is_kinsoku(char32_t c) { return is_line_start_forbidden(c) || is_line_end_forbidden(c); }
// A run of these scripts stays in one token with its marks, so the plain rule breaks inside it
// only by cutting clusters when the run alone overflows.
bool is_unspaced_script(char32_t c) {
  return in(c, 0x0E00, 0x0EFF) || in(c, 0x1000, 0x109F) || in(c, 0x1780, 0x17FF) ||
         in(c, 0x19E0, 0x19FF) || in(c, 0xA9E0, 0xA9FF) || in(c, 0xAA60, 0xAA7F);
}
// Dropped characters never reach a token, yet they still end a word token.
bool is_dropped(char32_t c) { return c == '\r' || c == 0x200B; }

// A run the wrap keeps on one line unless the run alone overflows; white marks a run of break
// spaces.
struct Token {
  std::u32string chars;
  bool white = false;
};

// Splits a paragraph into tokens, each a candidate unit for the wrap; every character except
// dropped ones lands in exactly one token, in order.
std::vector<Token> tokenize(const std::u32string& p) {
  std::vector<Token> tokens;
  const std::size_t n = p.size();
  std::size_t i = 0;
  // Appends combining marks and characters forbidden at line start, so a full stop or closing
  // bracket stays with the character before it.
  const auto take_tail = [&](std::u32string& out, std::size_t& j) {
    while (j < n && (is_combining_mark(p[j]) || is_line_start_forbidden(p[j])))
      out.push_back(p[j++]);
  };
  while (i < n) {
    const char32_t c = p[i];
    if (is_dropped(c)) {
      ++i;
      continue;
    }
    Token t;
    if (is_break_space(c)) {
      t.white = true;
      while (i < n && is_break_space(p[i])) t.chars.push_back(p[i++]);
    } else if (is_kana_or_cjk(c) || is_kinsoku(c)) {
      t.chars.push_back(p[i++]);
      take_tail(t.chars, i);
      // A character that may not end a line pulls in the next character and its tail, so 「お」 is
      // one token and moves as a whole.
      if (is_line_end_forbidden(c) && i < n && !is_break_space(p[i]) && !is_dropped(p[i])) {
        t.chars.push_back(p[i++]);
        take_tail(t.chars, i);
      }
    } else if (is_unspaced_script(c)) {
      // The run takes only these scripts and combining marks, so it ends at any other character.
      while (i < n && (is_unspaced_script(p[i]) || is_combining_mark(p[i])))
        t.chars.push_back(p[i++]);
    } else {
      while (i < n) {
        const char32_t w = p[i];
        // A word stops before a space, a dropped character, a kana or ideograph, or a character
        // that may not end a line, leaving it for the next token.
        if (is_break_space(w) || is_dropped(w) || is_kana_or_cjk(w) || is_line_end_forbidden(w)) {
          break;
        }
        t.chars.push_back(w);
        ++i;
        // Hyphen, slash and U+2014 stay at the end of the token, so well-known splits into well-
        // and known, and a/b/c into a/, b/ and c.
        if (w == '-' || w == '/' || w == 0x2014) break;
      }
    }
    tokens.push_back(std::move(t));
  }
  return tokens;
}

// Encodes each code point with utf8_append for measuring and output.
std::string to_utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) utf8_append(out, c);
  return out;
}

// Returns a view into s, so the string behind it must outlive the result.
std::u32string_view trim_trailing_space(std::u32string_view s) {
  while (!s.empty() && is_break_space(s.back())) s.remove_suffix(1);
  return s;
}

// Fills lines one paragraph at a time into a vector owned by wrap; full() caps how many lines the
// whole text may use.
struct Filler {
  std::uint32_t size;
  // Widest line in pixels, already floored by wrap.
  std::int64_t limit;
  bool rtl;
  const TextContext& context;
  // Already at least 1 when wrap builds the filler.
  std::size_t max_lines;
  std::vector<std::string>& lines;

  bool full() const { return lines.size() >= max_lines; }
  // Measures the whole candidate afresh with text_width every time, so no width is carried over
  // between candidates.
  bool fits(std::u32string_view s) { return text_width(to_utf8(s), size, rtl, context) <= limit; }
  // Trims trailing spaces before storing the line.
  void emit(std::u32string_view s) { lines.push_back(to_utf8(trim_trailing_space(s))); }

  // Greedy fill: each token joins the current line if the result fits; otherwise the line is
  // emitted and the token starts the next one, cut into clusters if even it alone overflows.
  void paragraph(const std::u32string& p) {
    // An empty or all-white paragraph gives one empty line without the cap check; wrap cuts any
    // excess.
    if (std::all_of(p.begin(), p.end(), [](char32_t c) { return is_white_space(c); })) {
      lines.emplace_back();
      return;
    }
    std::u32string cur;
    for (const Token& token : tokenize(p)) {
      // Checked before each token, so no token is shaped once the cap is reached.
      if (full()) return;
      // Spaces at the start of a line are skipped.
      if (token.white && cur.empty()) continue;
      std::u32string candidate = cur + token.chars;
      // Trailing spaces of the candidate don't count: abcde plus three spaces still fits 100 px at
      // 20 px per glyph.
      if (fits(trim_trailing_space(candidate))) {
        cur = std::move(candidate);
        continue;
      }
      // The break falls before this token; a space token at the break is dropped rather than
      // carried to the next line.
      if (!cur.empty()) emit(cur);
      cur.clear();
      if (token.white) continue;
      if (fits(token.chars)) {
        cur = token.chars;
        continue;
      }
      // The token alone overflows, so it is cut between clusters, each a base character with the
      // combining marks, U+200C and U+200D that follow it.
      std::u32string piece;
      std::size_t i = 0;
      while (i < token.chars.size()) {
        std::size_t j = i + 1;
        while (j < token.chars.size() && (is_combining_mark(token.chars[j]) ||
                                          token.chars[j] == 0x200C || token.chars[j] == 0x200D)) {
          ++j;
        }
        const std::u32string_view cluster(token.chars.data() + i, j - i);
        // The first cluster of a piece is taken even if it overflows, so no line is empty: with
        // limit 20 and 20 px glyphs, ab becomes a and b.
        if (piece.empty()) {
          piece.assign(cluster);
        } else {
          std::u32string grown = piece;
          grown.append(cluster);
          if (fits(grown)) {
            piece = std::move(grown);
          } else {
            // Full pieces are stored as they are, without the trim emit applies.
            lines.push_back(to_utf8(piece));
            if (full()) return;
            piece.assign(cluster);
          }
        }
        i = j;
      }
      // The last piece stays open, so following tokens may join its line.
      cur = std::move(piece);
    }
    if (!cur.empty()) emit(cur);
  }
};

// Wraps text with the plain rule, returning at most max_lines lines (at least one) in the same
// form wrap_lines_limited returns.
std::vector<std::string> wrap(std::string_view text, std::uint32_t size, std::int32_t wrap_width,
                              bool rtl, const TextContext& context, std::size_t max_lines) {
  // The limit is at least the size and at least 16: size 20 with width 0 gives 20, size 0 with
  // width -10 gives 16.
  const std::int64_t limit =
      std::max({static_cast<std::int64_t>(size), std::int64_t{16}, std::int64_t{wrap_width}});
  std::vector<std::string> lines;
  // A cap of 0 acts as 1, so a wrap always returns a line.
  Filler filler{size, limit, rtl, context, std::max<std::size_t>(max_lines, 1), lines};
  const std::u32string all = decode_code_points(text);
  std::size_t start = 0;
  for (;;) {
    // Paragraphs split on line feeds; carriage returns right before a feed are stripped below, and
    // any others are dropped by tokenize.
    const std::size_t nl = all.find(U'\n', start);
    const std::size_t end = nl == std::u32string::npos ? all.size() : nl;
    std::u32string paragraph = all.substr(start, end - start);
    while (!paragraph.empty() && paragraph.back() == U'\r') paragraph.pop_back();
    filler.paragraph(paragraph);
    // Stops splitting once the cap is reached, so later paragraphs are never shaped.
    if (nl == std::u32string::npos || filler.full()) break;
    start = nl + 1;
  }
  // paragraph can go past the cap, with a blank paragraph's line or a last line emitted after a
  // full line, so the list is cut back here; a cap of 0 keeps one line.
  if (lines.size() > max_lines) lines.resize(std::max<std::size_t>(max_lines, 1));
  // If no line came out at all, one empty line is returned.
  if (lines.empty()) lines.emplace_back();
  return lines;
}

}  // namespace reference

// Random text over the characters the wrap treats apart: spaces of several
// kinds, hyphens and slashes, kana, kanji and kinsoku punctuation, marks and
// joiners, dropped and invisible characters, Hebrew, Thai, line ends and a
// few ill-formed bytes.
std::string random_text(std::mt19937& rng, std::size_t length) {
  // Characters the wrap treats apart, with the space listed twice so plain spaces come up more
  // often.
  static const std::u32string alphabet =
      U"abcdefghij  -/\u2014\u3000\u00A0\u3042\u3044\u3046\u304B\u4E16\u754C\u65E5\u300C\u300D"
      U"\u3001\u3002\u30FC\uFF01\u0301\u05B8\u200C\u200D\u200B\u00AD\u200E\r\n\u05D0\u05D1\u05D2"
      U"\u0E01\u0E02\u0E31\u0416,.!?1\u05D3\u05D4";
  // Uniform over the alphabet's code points.
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    // About one position in 40 gets an ill-formed sequence instead of a character.
    if (rng() % 40 == 0) {
      // Ill-formed: a stray byte, a cut sequence, an encoded surrogate.
      static const char* const kBroken[] = {"\xFF", "\xE3\x81", "\xED\xA0\x80", "\xC0\xAF"};
      text += kBroken[rng() % 4];
    } else {
      text += u8(std::u32string(1, alphabet[pick(rng)]));
    }
  }
  return text;
}

TEST(MessageWindowFit, WrapMatchesThePlainRuleOnRandomText) {
  TwoFonts fonts;
  const TextContext none;
  // A fixed seed makes every round repeatable, so the traced round, size and width pin down a
  // failure.
  std::mt19937 rng(20261216);
  for (int round = 0; round < 300; ++round) {
    const std::string text =
        random_text(rng, std::uniform_int_distribution<std::size_t>(0, 90)(rng));
    // About a quarter of rounds run right to left, and about a fifth have no fonts at all.
    const bool rtl = rng() % 4 == 0;
    const TextContext& context = rng() % 5 == 0 ? none : fonts.context;
    // About a third of rounds have a cap of 1000 and the rest 0 to 6, so both uncapped and capped
    // wraps are compared, a cap of 0 among them.
    const auto max_lines =
        rng() % 3 == 0 ? std::size_t{1000} : std::uniform_int_distribution<std::size_t>(0, 6)(rng);
    // One memo over several sizes, as the window's fit loop uses it.
    ShapeMemo memo;
    for (int k = 0; k < 3; ++k) {
      // Sizes include 0 and widths go negative, reaching the limit's floor of size and 16.
      const auto size = std::uniform_int_distribution<std::uint32_t>(0, 48)(rng);
      const auto width = std::uniform_int_distribution<std::int32_t>(-10, 400)(rng);
      SCOPED_TRACE(::testing::Message() << "round " << round << " size " << size << " width "
                                        << width << " rtl " << rtl << " max " << max_lines);
      EXPECT_EQ(wrap_lines_limited(text, size, width, rtl, context, memo, max_lines),
                reference::wrap(text, size, width, rtl, context, max_lines));
    }
  }
}

TEST(MessageWindowFit, WrapMatchesThePlainRuleOnTheBenchmarkBody) {
  ShapedFonts fonts;
  TextContext droid;
  droid.fallback_font_files = {kDroid};
  // The system-font context is skipped when its file is absent; the fixture context always runs.
  const bool has_droid = std::filesystem::exists(kDroid);
  const std::string body = japanese_body();
  for (const TextContext* context : {&fonts.context, &droid}) {
    if (context == &droid && !has_droid) continue;
    ShapeMemo memo;
    // Sizes 72, 65, … 16 share one memo, with the width held at 732 and the cap at 12 lines.
    for (std::uint32_t size = 72; size >= 13; size -= 7) {
      SCOPED_TRACE(size);
      EXPECT_EQ(wrap_lines_limited(body, size, 732, false, *context, memo, 12),
                reference::wrap(body, size, 732, false, *context, 12));
    }
  }
}

// Any change to wrapping, fitting or drawing that moves a break, a box or a pixel changes one of
// these strings.
TEST(MessageWindowFit, FixtureFontWindowsStayTheSame) {
  ShapedFonts fonts;
  check_windows(
      fonts.context,
      {
          "lines=7 height=147 speaker-0:box_h=14.950000 breaks= text=2176770969da5882 "
          "boxes=8e352135c5b04cef dialogue-0:box_h=14.950000 breaks=168,337,506,675,844,1013, "
          "text=9621fbf81cfd613d boxes=f02ad073b56b93e5 pixels=dc046b791da8f047",
          "lines=8 height=144 dialogue-0:box_h=14.950000 breaks=168,337,506,675,844,1013,1179, "
          "text=d9eda3f235d42bd1 boxes=8ab507931ca3f0f3 pixels=74fce7607e6746e3",
          "lines=4 height=123 speaker-0:box_h=20.699999 breaks= text=ef49aec68fd1dc66 "
          "boxes=0cd0e8b2ae34b804 dialogue-0:box_h=20.699999 breaks=58,97, text=194b9901416648fb "
          "boxes=c6c84b5d9d51310d pixels=9935c56604c7fd19",
          "lines=2 height=75 speaker-0:box_h=20.699999 breaks= text=3566ca2ece595e2a "
          "boxes=0f4ad4b359ce01b0 dialogue-0:box_h=20.699999 breaks=22, text=82346e7332f660a8 "
          "boxes=69d77c15bfa1accc pixels=9c22983acbb3f209",
          "lines=1 height=39 speaker-0:box_h=14.950000 breaks= text=af64034c86022ed1 "
          "boxes=1830f5d609819a71 dialogue-0:box_h=14.950000 breaks= text=6348c52d762364a8 "
          "boxes=c8daf2201a9602e5 pixels=d1c3d0815043b55d",
          "lines=1 height=39 speaker-0:box_h=14.950000 breaks= text=2176770969da5882 "
          "boxes=24349204f366e815 dialogue-0:box_h=14.950000 breaks= text=e591e16c82b92fd2 "
          "boxes=14e73173341cf4cd pixels=a0233f46888f77d1",
          "lines=2 height=83 speaker-0:box_h=23.000000 breaks= text=2176770969da5882 "
          "boxes=3eb5c82aa9a9f922 pixels=20a8de659ba27c3b",
          "lines=2 height=98 speaker-0:box_h=27.599998 breaks= text=1437c4c460da9d46 "
          "boxes=46114164418c1f54 dialogue-0:box_h=27.599998 breaks=35, text=b96df1a1ad27bbd6 "
          "boxes=1233d1dfe498747b pixels=33ca573c8f7ff2a8",
          "lines=4 height=148 dialogue-0:box_h=32.200001 breaks=15,28,35, text=ae107f0964605d1a "
          "boxes=060ed79aea819735 pixels=9800af151f87d0d4",
      });
}

// A default TextContext has no fonts, so widths come from the fontless estimate.
TEST(MessageWindowFit, NoFontWindowsStayTheSame) {
  check_windows(
      TextContext{},
      {
          "lines=7 height=147 speaker-0:box_h=14.950000 breaks= text=2176770969da5882 "
          "boxes=8e352135c5b04cef dialogue-0:box_h=14.950000 breaks=177,355,533,711,889,1064, "
          "text=b5fceb69dba96acf boxes=d55500222219850c pixels=b77806537f86714b",
          "lines=7 height=126 dialogue-0:box_h=14.950000 breaks=177,355,533,711,889,1064, "
          "text=b5fceb69dba96acf boxes=acc206824fee2c72 pixels=2576044e843f872c",
          "lines=4 height=137 speaker-0:box_h=23.000000 breaks= text=ef49aec68fd1dc66 "
          "boxes=93b44566cffb0bc8 dialogue-0:box_h=23.000000 breaks=58,97, text=194b9901416648fb "
          "boxes=ec6ef3eac90bd3ea pixels=fda31eb056ee361b",
          "lines=1 height=56 speaker-0:box_h=23.000000 breaks= text=3566ca2ece595e2a "
          "boxes=85b35d10d67af197 dialogue-0:box_h=23.000000 breaks= text=1d59fe98d99ec9ae "
          "boxes=b4b07133ace2d833 pixels=d1f84fcc1d922125",
          "lines=1 height=39 speaker-0:box_h=14.950000 breaks= text=af64034c86022ed1 "
          "boxes=1830f5d609819a71 dialogue-0:box_h=14.950000 breaks= text=fb321124e0e3a8cc "
          "boxes=1bf7cc327698ddd1 pixels=4c8e9709b93e05e1",
          "lines=1 height=39 speaker-0:box_h=14.950000 breaks= text=2176770969da5882 "
          "boxes=24349204f366e815 dialogue-0:box_h=14.950000 breaks= text=e591e16c82b92fd2 "
          "boxes=14e73173341cf4cd pixels=a0233f46888f77d1",
          "lines=2 height=83 speaker-0:box_h=23.000000 breaks= text=2176770969da5882 "
          "boxes=3eb5c82aa9a9f922 pixels=20a8de659ba27c3b",
          "lines=2 height=113 speaker-0:box_h=32.200001 breaks= text=1437c4c460da9d46 "
          "boxes=31db0e32072b2b28 dialogue-0:box_h=32.200001 breaks=44, text=12ca58c6b42f9796 "
          "boxes=be41f7043454a31f pixels=af23a7ea73a3c040",
          "lines=3 height=111 dialogue-0:box_h=32.200001 breaks=28,35, text=788a5f4dedddfe50 "
          "boxes=11a32d4343b73417 pixels=bef172dad7d4ece6",
      });
}

// Matches the fixture-font expectations except the last case, the two-font right-to-left window,
// where the second font's glyphs change the breaks, boxes and pixels.
TEST(MessageWindowFit, TwoFontWindowsStayTheSame) {
  TwoFonts fonts;
  check_windows(
      fonts.context,
      {
          "lines=7 height=147 speaker-0:box_h=14.950000 breaks= text=2176770969da5882 "
          "boxes=8e352135c5b04cef dialogue-0:box_h=14.950000 breaks=168,337,506,675,844,1013, "
          "text=9621fbf81cfd613d boxes=f02ad073b56b93e5 pixels=dc046b791da8f047",
          "lines=8 height=144 dialogue-0:box_h=14.950000 breaks=168,337,506,675,844,1013,1179, "
          "text=d9eda3f235d42bd1 boxes=8ab507931ca3f0f3 pixels=74fce7607e6746e3",
          "lines=4 height=123 speaker-0:box_h=20.699999 breaks= text=ef49aec68fd1dc66 "
          "boxes=0cd0e8b2ae34b804 dialogue-0:box_h=20.699999 breaks=58,97, text=194b9901416648fb "
          "boxes=c6c84b5d9d51310d pixels=9935c56604c7fd19",
          "lines=2 height=75 speaker-0:box_h=20.699999 breaks= text=3566ca2ece595e2a "
          "boxes=0f4ad4b359ce01b0 dialogue-0:box_h=20.699999 breaks=22, text=82346e7332f660a8 "
          "boxes=69d77c15bfa1accc pixels=9c22983acbb3f209",
          "lines=1 height=39 speaker-0:box_h=14.950000 breaks= text=af64034c86022ed1 "
          "boxes=1830f5d609819a71 dialogue-0:box_h=14.950000 breaks= text=6348c52d762364a8 "
          "boxes=c8daf2201a9602e5 pixels=d1c3d0815043b55d",
          "lines=1 height=39 speaker-0:box_h=14.950000 breaks= text=2176770969da5882 "
          "boxes=24349204f366e815 dialogue-0:box_h=14.950000 breaks= text=e591e16c82b92fd2 "
          "boxes=14e73173341cf4cd pixels=a0233f46888f77d1",
          "lines=2 height=83 speaker-0:box_h=23.000000 breaks= text=2176770969da5882 "
          "boxes=3eb5c82aa9a9f922 pixels=20a8de659ba27c3b",
          "lines=2 height=98 speaker-0:box_h=27.599998 breaks= text=1437c4c460da9d46 "
          "boxes=46114164418c1f54 dialogue-0:box_h=27.599998 breaks=35, text=b96df1a1ad27bbd6 "
          "boxes=1233d1dfe498747b pixels=33ca573c8f7ff2a8",
          "lines=3 height=111 dialogue-0:box_h=32.200001 breaks=19,35, text=d2e72b9924ea546c "
          "boxes=2efca029aea26e91 pixels=073b124c0b74942a",
      });
}

// Runs only when both the Hebrew font and the CJK fallback file exist; fonts are found through a
// font directory as well as the fallback file.
TEST(MessageWindowFit, SystemFontWindowsStayTheSame) {
  const std::filesystem::path noto = "/usr/share/fonts/truetype/noto";
  if (!std::filesystem::exists(noto / "NotoSansHebrew-Regular.ttf") ||
      !std::filesystem::exists(kDroid)) {
    GTEST_SKIP() << "no Hebrew or CJK system font installed";
  }
  TextContext context;
  context.font_dirs = {noto};
  context.fallback_font_files = {kDroid};
  check_windows(
      context,
      {
          "lines=7 height=147 speaker-0:box_h=14.950000 breaks= text=2176770969da5882 "
          "boxes=3742081fa25cc3d6 dialogue-0:box_h=14.950000 breaks=168,337,506,675,844,1013, "
          "text=9621fbf81cfd613d boxes=f02ad073b56b93e5 pixels=e8d60d2136dd98cc",
          "lines=8 height=144 dialogue-0:box_h=14.950000 breaks=168,337,506,675,844,1013,1179, "
          "text=d9eda3f235d42bd1 boxes=8ab507931ca3f0f3 pixels=6e1fd90edf496267",
          "lines=4 height=137 speaker-0:box_h=23.000000 breaks= text=ef49aec68fd1dc66 "
          "boxes=e2228da0e75435b6 dialogue-0:box_h=23.000000 breaks=58,97, text=194b9901416648fb "
          "boxes=b7f1d7e7e14bd73e pixels=d83e8d7729a382bf",
          "lines=1 height=62 speaker-0:box_h=25.299999 breaks= text=3566ca2ece595e2a "
          "boxes=e17819634201665a dialogue-0:box_h=25.299999 breaks= text=1d59fe98d99ec9ae "
          "boxes=0e3d5d196784b22f pixels=5b62aa4b4c59f1f8",
          "lines=1 height=39 speaker-0:box_h=14.950000 breaks= text=af64034c86022ed1 "
          "boxes=486979f3a79ae841 dialogue-0:box_h=14.950000 breaks= text=71a6bf19344de39b "
          "boxes=95f9345c463fc42a pixels=5b043227259bd822",
          "lines=1 height=39 speaker-0:box_h=14.950000 breaks= text=2176770969da5882 "
          "boxes=31d33f50c06d5a11 dialogue-0:box_h=14.950000 breaks= text=e591e16c82b92fd2 "
          "boxes=14e73173341cf4cd pixels=cb944462dd8fd8d6",
          "lines=2 height=83 speaker-0:box_h=23.000000 breaks= text=2176770969da5882 "
          "boxes=03f44c76074ada62 pixels=9ed36c0892b1f5dd",
          "lines=2 height=107 speaker-0:box_h=29.900000 breaks= text=1437c4c460da9d46 "
          "boxes=a086b6cea12ab715 dialogue-0:box_h=29.900000 breaks=38, text=c1cf4a52897c0436 "
          "boxes=37035e9e71df2c7c pixels=9df90839a833787f",
          "lines=3 height=111 dialogue-0:box_h=32.200001 breaks=28,35, text=788a5f4dedddfe50 "
          "boxes=6eab161ee3ae8593 pixels=42b6ebaf9c9a22e5",
      });
}

// Only the CJK fallback file is set, with no font directory.
TEST(MessageWindowFit, CjkFontWindowsStayTheSame) {
  if (!std::filesystem::exists(kDroid)) GTEST_SKIP() << "no CJK system font installed";
  TextContext context;
  context.fallback_font_files = {kDroid};
  check_windows(
      context,
      {
          "lines=7 height=147 speaker-0:box_h=14.950000 breaks= text=2176770969da5882 "
          "boxes=8e352135c5b04cef dialogue-0:box_h=14.950000 breaks=168,337,506,675,844,1013, "
          "text=9621fbf81cfd613d boxes=f02ad073b56b93e5 pixels=3e1db84b9080d8c1",
          "lines=8 height=144 dialogue-0:box_h=14.950000 breaks=168,337,506,675,844,1013,1179, "
          "text=d9eda3f235d42bd1 boxes=8ab507931ca3f0f3 pixels=6e1fd90edf496267",
          "lines=4 height=137 speaker-0:box_h=23.000000 breaks= text=ef49aec68fd1dc66 "
          "boxes=93b44566cffb0bc8 dialogue-0:box_h=23.000000 breaks=58,97, text=194b9901416648fb "
          "boxes=1b81d63bbcde3bdb pixels=c730495968c2ab34",
          "lines=1 height=56 speaker-0:box_h=23.000000 breaks= text=3566ca2ece595e2a "
          "boxes=85b35d10d67af197 dialogue-0:box_h=23.000000 breaks= text=1d59fe98d99ec9ae "
          "boxes=1c7d1388e49d60eb pixels=d1f84fcc1d922125",
          "lines=1 height=39 speaker-0:box_h=14.950000 breaks= text=af64034c86022ed1 "
          "boxes=1830f5d609819a71 dialogue-0:box_h=14.950000 breaks= text=fb321124e0e3a8cc "
          "boxes=1bf7cc327698ddd1 pixels=4c8e9709b93e05e1",
          "lines=1 height=39 speaker-0:box_h=14.950000 breaks= text=2176770969da5882 "
          "boxes=24349204f366e815 dialogue-0:box_h=14.950000 breaks= text=e591e16c82b92fd2 "
          "boxes=14e73173341cf4cd pixels=f497595ec23f4e3f",
          "lines=2 height=83 speaker-0:box_h=23.000000 breaks= text=2176770969da5882 "
          "boxes=3eb5c82aa9a9f922 pixels=20a8de659ba27c3b",
          "lines=2 height=113 speaker-0:box_h=32.200001 breaks= text=1437c4c460da9d46 "
          "boxes=31db0e32072b2b28 dialogue-0:box_h=32.200001 breaks=44, text=12ca58c6b42f9796 "
          "boxes=61f6ff5c43a5ada8 pixels=28ac76477cd462fb",
          "lines=3 height=111 dialogue-0:box_h=32.200001 breaks=28,35, text=788a5f4dedddfe50 "
          "boxes=6c6cb2176142f098 pixels=bef172dad7d4ece6",
      });
}

}  // namespace
}  // namespace quorel
