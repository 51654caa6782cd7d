/*
 * Tests the AKB picture decoder and the AKB+ layering built on it, using fixtures that write files
 * from an AkbDesc. The plain AKB tests cover row prediction with the red/blue swap, 24-bit
 * payloads whose alpha comes from the flags, and the inner rectangle with optional background
 * fill. They also cover size limits and the exact error texts. The AKB+ tests give
 * decode_akb_chain a Library that serves files by name and logs each request. They check composing
 * over the base, the depth limit of 16, and decode_akb_chain_for_map on a mounted directory.
 */
#include "formats/akb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "arc/vfs.h"
#include "fixtures/arc/game_dir.h"
#include "fixtures/formats/engine_images.h"
#include "fixtures/render/pictures.h"
#include "formats/image_test_support.h"

namespace quorel {
namespace {

using fixtures::AkbDesc;
using fixtures::write_akb;

using test_support::bytes_of;

// The 2 x 2 picture whose stored rows are [(1,2,3,255),(1,1,1,0)] and
// [(10,20,30,255),(5,5,5,0)].
AkbDesc two_by_two() {
  AkbDesc s;
  s.width = 2;
  s.height = 2;
  s.x1 = 2;
  s.y1 = 2;
  // x0 and y0 stay at 0 (the bounds errors below print them as 0), so the rectangle is the whole
  // canvas and the 16 bytes are two rows of four-byte pixels.
  s.stored = bytes_of({1, 2, 3, 255, 1, 1, 1, 0, 10, 20, 30, 255, 5, 5, 5, 0});
  return s;
}

// A whole picture as an AKB with the rectangle covering the canvas.
AkbDesc picture_desc(const Surface& pic, bool rgb24, std::uint8_t alpha) {
  AkbDesc s;
  s.width = static_cast<std::uint16_t>(pic.width);
  s.height = static_cast<std::uint16_t>(pic.height);
  // For a 24-bit payload the low byte of the flags is the alpha given to every pixel; flags of 0
  // mean a 32-bit payload.
  s.flags = rgb24 ? (kAkbRgb24 | alpha) : 0;
  s.x1 = static_cast<std::int32_t>(pic.width);
  s.y1 = static_cast<std::int32_t>(pic.height);
  s.stored = fixtures::akb_stored_rows(pic.pixels, pic.width, pic.height, rgb24);
  return s;
}

TEST(AkbDecode, PredictsTopDownFromTheLastStoredRowAndSwapsRedAndBlue) {
  auto img = decode_akb(write_akb(two_by_two()));
  ASSERT_TRUE(img) << img.error().message();
  EXPECT_EQ(img->surface.width, 2u);
  EXPECT_EQ(img->surface.height, 2u);
  // The last stored row becomes the top row, and its second pixel adds (5,5,5,0) to the first to
  // give (15,25,35,255). The next row adds each stored byte to the pixel above, mod 256:
  // (10,20,30,255)+(1,2,3,255) gives (11,22,33,254). Red and blue are swapped on output.
  EXPECT_EQ(img->surface.pixels, bytes_of({30, 20, 10, 255, 35, 25, 15, 255,  //
                                           33, 22, 11, 254, 36, 26, 16, 255}));
  EXPECT_FALSE(img->header.is_plus);
}

// `pic` with every alpha set to `alpha`, as a 24-bit payload decodes.
Surface with_alpha(Surface pic, std::uint8_t alpha) {
  // The loop starts at index 3, the alpha byte of each four-byte pixel.
  for (std::size_t i = 3; i < pic.pixels.size(); i += 4) pic.pixels[i] = alpha;
  return pic;
}

TEST(AkbDecode, RoundTripsPicturesInBothPayloadDepths) {
  const Surface pic = fixtures::noise_surface(37, 23, -1, 7);
  auto four = decode_akb(write_akb(picture_desc(pic, false, 0)));
  ASSERT_TRUE(four) << four.error().message();
  EXPECT_EQ(four->surface.pixels, pic.pixels);

  // A 24-bit payload keeps the colour but not the alpha, so the result is compared with every
  // alpha set to 0x80 from the flags.
  auto three = decode_akb(write_akb(picture_desc(pic, true, 0x80)));
  ASSERT_TRUE(three) << three.error().message();
  EXPECT_EQ(three->surface.pixels, with_alpha(pic, 0x80).pixels);
}

// 24-bit rows are finished where they were unpacked, last row first and each
// row from its end: every size of row (the groups of four and the pixels
// after them) and of picture, down to one row or one column, round-trips.
TEST(AkbDecode, TwentyFourBitPicturesOfEverySmallSizeRoundTrip) {
  for (std::uint32_t w = 1; w <= 21; ++w) {
    for (const std::uint32_t h : {1u, 2u, 3u, 5u, 8u}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h);
      const Surface pic = fixtures::noise_surface(w, h, -1, w * 31 + h);
      auto img = decode_akb(write_akb(picture_desc(pic, true, 0xC3)));
      ASSERT_TRUE(img) << img.error().message();
      ASSERT_EQ(img->surface.pixels, with_alpha(pic, 0xC3).pixels);
    }
  }
}

// A 24-bit rectangle inside a larger canvas, and one that claims more pixels
// than its payload holds (refused with the unpacker's count, whatever room
// was set aside for it).
TEST(AkbDecode, TwentyFourBitRectangleInsideACanvasAndShortPayloads) {
  const Surface pic = fixtures::noise_surface(13, 6, -1, 99);
  AkbDesc s;
  s.width = 20;
  s.height = 9;
  s.flags = kAkbRgb24 | 0x40;
  s.x0 = 5;
  s.y0 = 2;
  s.x1 = 18;
  s.y1 = 8;
  s.stored = fixtures::akb_stored_rows(pic.pixels, 13, 6, true);
  auto img = decode_akb(write_akb(s));
  ASSERT_TRUE(img) << img.error().message();
  for (std::uint32_t y = 0; y < 9; ++y) {
    for (std::uint32_t x = 0; x < 20; ++x) {
      const bool inside = x >= 5 && x < 18 && y >= 2 && y < 8;
      const std::uint32_t want =
          inside ? ((pic.pixel(x - 5, y - 2) & 0x00FFFFFFu) | 0x40000000u) : 0;
      ASSERT_EQ(img->surface.pixel(x, y), want) << x << "," << y;
    }
  }
  AkbDesc big = s;
  big.width = 4000;
  big.height = 3000;
  big.x0 = 0;
  big.y0 = 0;
  big.x1 = 4000;
  big.y1 = 3000;
  auto short_file = decode_akb(write_akb(big));
  ASSERT_FALSE(short_file);
  // The 4000 x 3000 rectangle needs 4000*3000*3 = 36,000,000 bytes of 24-bit payload, and the
  // error reports the much smaller size of the 13 x 6 data.
  EXPECT_EQ(short_file.error().message(),
            "archive/LZSS error: LZSS decompression error: decompressed length mismatch: expected "
            "36000000 bytes, got " +
                std::to_string(s.stored.size()));
}

TEST(AkbDecode, TwentyFourBitAlphaInsideAndTransparentOutside) {
  const Surface pic = fixtures::solid_surface(2, 2, rgba(1, 2, 3, 9));
  AkbDesc s;
  s.width = 4;
  s.height = 3;
  s.flags = kAkbRgb24 | 0x80;
  s.x0 = 1;
  s.y0 = 1;
  s.x1 = 3;
  s.y1 = 3;
  s.stored = fixtures::akb_stored_rows(pic.pixels, 2, 2, true);
  auto img = decode_akb(write_akb(s));
  ASSERT_TRUE(img) << img.error().message();
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      // y1 = 3 is the bottom edge of the canvas, so inside needs only y >= 1. The stored alpha 9
      // gives way to 0x80 from the flags.
      const bool inside = x >= 1 && x < 3 && y >= 1;
      EXPECT_EQ(img->surface.pixel(x, y), inside ? rgba(1, 2, 3, 0x80) : 0u) << x << "," << y;
    }
  }
}

TEST(AkbDecode, BackgroundFillsOnlyOutsideTheRectangle) {
  const Surface pic = fixtures::solid_surface(1, 1, rgba(200, 100, 50, 255));
  AkbDesc s;
  s.width = 3;
  s.height = 2;
  s.flags = kAkbFillBackground;
  s.background = {12, 13, 14, 15};  // B, G, R, A
  s.x0 = 1;
  s.y0 = 1;
  s.x1 = 2;
  s.y1 = 2;
  s.stored = fixtures::akb_stored_rows(pic.pixels, 1, 1, false);
  auto img = decode_akb(write_akb(s));
  ASSERT_TRUE(img) << img.error().message();
  for (std::uint32_t y = 0; y < 2; ++y) {
    for (std::uint32_t x = 0; x < 3; ++x) {
      const std::uint32_t want =
          (x == 1 && y == 1) ? rgba(200, 100, 50, 255) : rgba(14, 13, 12, 15);
      EXPECT_EQ(img->surface.pixel(x, y), want) << x << "," << y;
    }
  }
}

TEST(AkbDecode, EmptyRectangleReadsNoPayload) {
  struct Case {
    std::uint32_t flags;
    std::uint32_t want;
  };
  // With the fill flag the whole canvas takes the background, and without it every pixel is 0. x0
  // = x1 = 5 lies past the 2-pixel width but is accepted because the rectangle is empty, and its
  // garbage payload is never unpacked.
  for (const Case c : {Case{kAkbFillBackground, rgba(14, 13, 12, 15)}, Case{0, 0u}}) {
    AkbDesc s;
    s.width = 2;
    s.height = 2;
    s.flags = c.flags;
    s.background = {12, 13, 14, 15};
    s.x0 = 5;
    s.x1 = 5;  // empty
    s.y1 = 2;
    s.packed_override = bytes_of({0xFF, 0xFF});  // garbage that must not be read
    auto img = decode_akb(write_akb(s));
    ASSERT_TRUE(img) << img.error().message();
    for (std::uint32_t y = 0; y < 2; ++y)
      for (std::uint32_t x = 0; x < 2; ++x) EXPECT_EQ(img->surface.pixel(x, y), c.want);
  }
}

TEST(AkbDecode, ZeroWidthCanvasWithBackgroundIsEmpty) {
  AkbDesc s;
  s.height = 3;
  s.flags = kAkbFillBackground;
  s.background = {1, 2, 3, 4};
  auto img = decode_akb(write_akb(s));
  ASSERT_TRUE(img) << img.error().message();
  // The width stays 0 and the height 3, with an empty pixel buffer even though the fill flag is
  // set.
  EXPECT_EQ(img->surface.width, 0u);
  EXPECT_EQ(img->surface.height, 3u);
  EXPECT_TRUE(img->surface.pixels.empty());
}

TEST(AkbDecode, RefusesBadFilesWithTheirTexts) {
  AkbDesc out_of_bounds = two_by_two();
  out_of_bounds.x1 = 3;
  AkbDesc negative = two_by_two();
  negative.y0 = -1;
  AkbDesc too_big = two_by_two();
  // One column over the 8192 x 8192 that LargestCanvasIsAccepted shows is allowed.
  too_big.width = 8193;
  too_big.height = 8192;
  AkbDesc short_payload = two_by_two();
  // This packed data unpacks to 10 bytes, but the 2 x 2 32-bit rectangle needs 16.
  short_payload.packed_override = bytes_of({0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0x0F, 9, 10});
  Bytes bad_magic = write_akb(two_by_two());
  bad_magic[3] = 'X';
  Bytes plus_short = write_akb(two_by_two());
  // Byte 3 is the last magic byte, and '+' there marks an AKB+ file, whose header needs 64 bytes,
  // so 40 bytes is too short.
  plus_short[3] = '+';
  plus_short.resize(40);

  struct Case {
    const char* name;
    Bytes file;
    std::string text;
  };
  const Case cases[] = {
      {"tiny", bytes_of({'A', 'K', 'B'}),
       "invalid format: AKB buffer too small: 3 bytes (need >= 32)"},
      {"magic", bad_magic, "invalid format: invalid AKB magic: [65, 75, 66, 88]"},
      {"plus short", plus_short, "invalid format: AKB+ buffer too small: 40 bytes (need >= 64)"},
      {"x1 past width", write_akb(out_of_bounds),
       "invalid format: AKB inner rect (0, 0, 3, 2) out of bounds for 2x2"},
      {"negative y0", write_akb(negative),
       "invalid format: AKB inner rect (0, -1, 2, 2) out of bounds for 2x2"},
      {"canvas limit", write_akb(too_big),
       "invalid format: AKB canvas 8193x8192 exceeds safety limit"},
      {"lzss length", write_akb(short_payload),
       "archive/LZSS error: LZSS decompression error: decompressed length mismatch: expected 16 "
       "bytes, got 10"},
  };
  for (const Case& c : cases) {
    auto img = decode_akb(c.file);
    ASSERT_FALSE(img) << c.name;
    EXPECT_EQ(img.error().message(), c.text) << c.name;
  }
}

TEST(AkbDecode, LargestCanvasIsAccepted) {
  AkbDesc s;
  s.width = 8192;
  s.height = 8192;
  auto img = decode_akb(write_akb(s));
  ASSERT_TRUE(img) << img.error().message();
  // The output is a full RGBA buffer: 8192 * 8192 * 4 = 268,435,456 bytes.
  EXPECT_EQ(img->surface.pixels.size(), 8192u * 8192u * 4u);
}

TEST(AkbHeader, BaseNameIsTheStemWithAkbExtension) {
  struct Case {
    const char* stored;
    const char* base_file;
  };
  // base_file keeps the text before the first dot and adds .akb, so bg01.tar.gz gives bg01.akb and
  // a name that starts with a dot gives just .akb.
  const Case cases[] = {{"bg01", "bg01.akb"},
                        {"bg01.png", "bg01.akb"},
                        {"bg01.tar.gz", "bg01.akb"},
                        {"", ".akb"},
                        {".hidden", ".akb"}};
  for (const Case& c : cases) {
    AkbDesc s = two_by_two();
    s.plus = true;
    s.base_name.assign(c.stored, c.stored + std::strlen(c.stored));
    auto h = parse_akb_header(write_akb(s));
    ASSERT_TRUE(h) << c.stored;
    EXPECT_TRUE(h->is_plus);
    EXPECT_EQ(h->base_name, c.stored);
    EXPECT_EQ(h->base_file, c.base_file) << c.stored;
  }
  // A name filling all 32 bytes has no terminator.
  AkbDesc full = two_by_two();
  full.plus = true;
  full.base_name = Bytes(40, 'a');
  auto h = parse_akb_header(write_akb(full));
  ASSERT_TRUE(h);
  // Only the 32-byte field is read; with no zero byte, all 32 bytes make up the name.
  EXPECT_EQ(h->base_name, std::string(32, 'a'));
}

// --- AKB+ ---

struct Library {
  std::map<std::string, Bytes> files;
  std::vector<std::string> asked;
  // The lookup captures this, so the Library must outlive each decode that uses it. Every request,
  // misses included, is logged in asked.
  PictureLookup lookup() {
    return [this](std::string_view name) -> std::optional<Bytes> {
      asked.emplace_back(name);
      auto it = files.find(std::string(name));
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
  }
};

Bytes plain_picture(const Surface& pic) { return write_akb(picture_desc(pic, false, 0)); }

// An AKB+ over a canvas of `w` x `h` whose rectangle holds `delta`.
Bytes plus_picture(std::uint16_t w, std::uint16_t h, const char* base, const Surface& delta,
                   std::int32_t x0, std::int32_t y0) {
  AkbDesc s;
  s.plus = true;
  s.width = w;
  s.height = h;
  // Any extension on base is replaced by .akb when the chain is followed.
  s.base_name.assign(base, base + std::strlen(base));
  s.x0 = x0;
  s.y0 = y0;
  s.x1 = x0 + static_cast<std::int32_t>(delta.width);
  s.y1 = y0 + static_cast<std::int32_t>(delta.height);
  s.flags = kAkbFillBackground;  // the fill outside must never reach the result
  s.background = {1, 2, 3, 4};
  s.stored = fixtures::akb_stored_rows(delta.pixels, delta.width, delta.height, false);
  return write_akb(s);
}

TEST(AkbPlus, GreenKeepsTheBaseAndOtherColoursReplaceItKeepingAlpha) {
  const Surface base = fixtures::solid_surface(3, 1, rgba(10, 20, 30, 77));
  Surface delta(2, 1);
  delta.set_pixel(0, 0, rgba(0, 255, 0, 200));  // unchanged
  delta.set_pixel(1, 0, rgba(0, 255, 1, 200));  // replaces the colour only
  Library lib;
  lib.files["bg01.akb"] = plain_picture(base);
  // The delta covers x = 1..2 of the 3-pixel canvas, and the base name bg01.bmp is requested as
  // bg01.akb.
  auto img = decode_akb_chain(plus_picture(3, 1, "bg01.bmp", delta, 1, 0), lib.lookup());
  ASSERT_TRUE(img) << img.error().message();
  EXPECT_EQ(lib.asked, std::vector<std::string>{"bg01.akb"});
  EXPECT_EQ(img->surface.pixel(0, 0), rgba(10, 20, 30, 77));
  EXPECT_EQ(img->surface.pixel(1, 0), rgba(10, 20, 30, 77));
  // Pure green (0,255,0) keeps the base pixel. (0,255,1) is one off, so its colour is used, but
  // the alpha of 77 still comes from the base.
  EXPECT_EQ(img->surface.pixel(2, 0), rgba(0, 255, 1, 77));
  EXPECT_TRUE(img->header.is_plus);
}

TEST(AkbPlus, ComposeChecksSizesAndClampsTheRectangle) {
  const Surface base = fixtures::solid_surface(2, 2, rgba(5, 5, 5, 255));
  AkbImage delta;
  delta.surface = fixtures::solid_surface(2, 2, rgba(9, 8, 7, 1));
  delta.header.x0 = -5;
  delta.header.y0 = 1;
  delta.header.x1 = 99;
  delta.header.y1 = 99;
  // The rectangle (-5,1)-(99,99) is clamped to the 2 x 2 canvas, leaving row 1 only. There the
  // delta colour replaces the base, and the alpha stays 255 from the base.
  auto out = compose_akb_delta(base, delta);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->pixel(0, 0), rgba(5, 5, 5, 255));
  EXPECT_EQ(out->pixel(1, 0), rgba(5, 5, 5, 255));
  EXPECT_EQ(out->pixel(0, 1), rgba(9, 8, 7, 255));
  EXPECT_EQ(out->pixel(1, 1), rgba(9, 8, 7, 255));

  delta.surface = Surface(3, 2);
  auto mismatch = compose_akb_delta(base, delta);
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().message(),
            "invalid format: AKB+ canvas mismatch: base is 2x2, delta is 3x2");

  delta.surface = Surface(2, 2);
  // A buffer one byte short of 2*2*4 is refused even though the sizes match.
  delta.surface.pixels.pop_back();
  auto short_buffer = compose_akb_delta(base, delta);
  ASSERT_FALSE(short_buffer);
  EXPECT_EQ(short_buffer.error().message(),
            "invalid format: AKB+ pixel buffer length does not match dimensions");
}

TEST(AkbPlus, MissingBasesAndMismatchedCanvases) {
  const Surface one = fixtures::solid_surface(1, 1, rgba(1, 1, 1, 255));
  Library lib;
  lib.files["small.akb"] = plain_picture(one);
  lib.files["notakb.akb"] = Bytes{'R', 'M', 'T', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* base;
    std::string text;
  };
  // An empty name, or one that is only an extension, is reported as '' rather than .akb. A base
  // with bad magic fails with the decoder's own error, and the 1 x 1 base does not match the 2 x 1
  // delta.
  const Case cases[] = {
      {"gone.png", "missing AKB+ base image 'gone.akb'"},
      {"", "missing AKB+ base image ''"},
      {".png", "missing AKB+ base image ''"},
      {"small", "invalid format: AKB+ canvas mismatch: base is 1x1, delta is 2x1"},
      {"notakb", "invalid format: invalid AKB magic: [82, 77, 84, 32]"},
  };
  for (const Case& c : cases) {
    auto img = decode_akb_chain(plus_picture(2, 1, c.base, one, 0, 0), lib.lookup());
    ASSERT_FALSE(img) << c.base;
    EXPECT_EQ(img.error().message(), c.text) << c.base;
  }
}

// A chain of `pluses` AKB+ files p0 -> p1 -> ... ending in a plain AKB. Each
// AKB+ paints its own column, so the result shows every level took part.
Library chain_library(int pluses) {
  Library lib;
  const Surface base = fixtures::solid_surface(20, 1, rgba(0, 0, 0, 255));
  lib.files["p" + std::to_string(pluses) + ".akb"] = plain_picture(base);
  for (int i = 0; i < pluses; ++i) {
    const std::string next = "p" + std::to_string(i + 1);
    const Surface dot =
        fixtures::solid_surface(1, 1, rgba(static_cast<std::uint8_t>(i + 1), 0, 0, 9));
    // p_i paints pixel (i,0) with red i+1 and names p_{i+1} as its base, and p_pluses is the plain
    // black picture that ends the chain.
    lib.files["p" + std::to_string(i) + ".akb"] = plus_picture(20, 1, next.c_str(), dot, i, 0);
  }
  return lib;
}

TEST(AkbPlus, ChainOfSeventeenPicturesDecodesAndOneMoreIsTooDeep) {
  Library ok = chain_library(16);
  auto img = decode_akb_chain(ok.files["p0.akb"], ok.lookup());
  ASSERT_TRUE(img) << img.error().message();
  for (std::uint32_t x = 0; x < 16; ++x) {
    // Column x holds red x+1 from p_x, with alpha 255 from the black base; column 16 is left
    // untouched.
    EXPECT_EQ(img->surface.pixel(x, 0), rgba(static_cast<std::uint8_t>(x + 1), 0, 0, 255)) << x;
  }
  EXPECT_EQ(img->surface.pixel(16, 0), rgba(0, 0, 0, 255));
  // The header returned is p0's, whose base is p1.
  EXPECT_EQ(img->header.base_file, "p1.akb");

  Library deep = chain_library(17);
  auto too_deep = decode_akb_chain(deep.files["p0.akb"], deep.lookup());
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().message(), "AKB+ base image recursion depth exceeded (16)");
  EXPECT_EQ(too_deep.error(), FormatError::akb_recursion(16));

  // A starting depth counts toward the limit.
  auto late = decode_akb_chain(ok.files["p1.akb"], ok.lookup(), 2);
  // p1 starts 15 AKB+ levels above the base. Begun at depth 2, it needs one level more than p0
  // needed from 0, so it fails where p0 passed.
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind, FormatError::Kind::AkbRecursion);
}

TEST(AkbPlus, SelfNamingPictureEndsAtTheDepthLimit) {
  Library lib;
  lib.files["loop.akb"] = plus_picture(1, 1, "loop", fixtures::solid_surface(1, 1, 0), 0, 0);
  auto img = decode_akb_chain(lib.files["loop.akb"], lib.lookup());
  ASSERT_FALSE(img);
  EXPECT_EQ(img.error().kind, FormatError::Kind::AkbRecursion);
  // loop.akb names itself, and the lookup is asked 17 times before the recursion error stops the
  // chain.
  EXPECT_EQ(lib.asked.size(), 17u);
}

TEST(AkbPlus, DecodeAloneGivesTheDeltaCanvas) {
  const Surface dot = fixtures::solid_surface(1, 1, rgba(7, 8, 9, 10));
  auto img = decode_akb(plus_picture(2, 1, "base", dot, 1, 0));
  ASSERT_TRUE(img) << img.error().message();
  // Decoded alone, the delta comes back unchanged: the background {1,2,3,4}, stored B,G,R,A, shows
  // as rgba(3,2,1,4) outside the rectangle.
  EXPECT_EQ(img->surface.pixel(0, 0), rgba(3, 2, 1, 4));  // background fill
  EXPECT_EQ(img->surface.pixel(1, 0), rgba(7, 8, 9, 10));
  EXPECT_EQ(img->header.base_file, "base.akb");
}

TEST(AkbPlus, MapLookupReadsTheExactBaseNameAndRecordsNoMiss) {
  fixtures::TempGameDir dir;
  const Surface base = fixtures::solid_surface(2, 1, rgba(4, 5, 6, 255));
  dir.write("bg.akb", plain_picture(base));
  auto fs = mount_game_dir(dir.root());
  ASSERT_TRUE(fs) << fs.error().message();
  const Surface dot = fixtures::solid_surface(1, 1, rgba(70, 80, 90, 1));

  auto img = decode_akb_chain_for_map(plus_picture(2, 1, "bg.bmp", dot, 0, 0), *fs);
  ASSERT_TRUE(img) << img.error().message();
  // The dot's alpha of 1 gives way to the base's 255, as in the other AKB+ tests.
  EXPECT_EQ(img->surface.pixel(0, 0), rgba(70, 80, 90, 255));
  EXPECT_EQ(img->surface.pixel(1, 0), rgba(4, 5, 6, 255));

  auto missing = decode_akb_chain_for_map(plus_picture(2, 1, "gone", dot, 0, 0), *fs);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), FormatError::missing_akb_base("gone.akb"));
  // The missing base is returned as an error and is not added to the mounted file system's
  // missing_assets.
  EXPECT_TRUE(fs->missing_assets().empty());
}

}  // namespace
}  // namespace quorel
