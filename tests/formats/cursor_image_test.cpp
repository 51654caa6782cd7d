/*
 * Tests the still-cursor decoders: decode_icon_image on bitmap and PNG pictures,
 * cursor_entry_score, and parse_ico_cur and parse_cursor_file on icon and cursor directories.
 * Pictures come out as width × height RGBA bytes, row by row, which argb_at packs into 0xAARRGGBB
 * words to compare with the constants. The bitmap cases cover every accepted depth, the mask
 * rules, where the size comes from, and inputs that must be refused. The directory cases check
 * that the best-scoring entry is chosen and where its hot spot comes from.
 */
#include <gtest/gtest.h>

#include <limits>

#include "fixtures/formats/cursor_files.h"
#include "fixtures/formats/standard_images.h"
#include "formats/cursor.h"

namespace quorel {
namespace {

using fixtures::IconBitmapDesc;
using fixtures::IconDirEntryDesc;

// Pixel (x, y) as 0xAARRGGBB, to compare with the fixture's colour words.
std::uint32_t argb_at(const CursorImage& c, std::uint32_t x, std::uint32_t y) {
  // Each pixel takes four bytes in R, G, B, A order, so pixel (x, y) starts at (y × width + x) ×
  // 4.
  const std::size_t at = (static_cast<std::size_t>(y) * c.width + x) * 4;
  return static_cast<std::uint32_t>(c.pixels[at + 3]) << 24 |
         static_cast<std::uint32_t>(c.pixels[at]) << 16 |
         static_cast<std::uint32_t>(c.pixels[at + 1]) << 8 | c.pixels[at + 2];
}

std::vector<std::uint32_t> all_argb(const CursorImage& c) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t y = 0; y < c.height; ++y)
    for (std::uint32_t x = 0; x < c.width; ++x) out.push_back(argb_at(c, x, y));
  return out;
}

std::optional<CursorImage> decode(const Bytes& image, std::uint32_t wh = 0, std::uint32_t hh = 0) {
  return decode_icon_image(image, wh, hh, 0, 0);
}

constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
constexpr std::uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kClear = 0x00000000;

// Colour table entries are stored as blue, green, red and a fourth byte; putting 0x77 in that byte
// checks the decoder ignores it and still gives full alpha.
Bytes cursor_palette_of(std::initializer_list<std::uint32_t> rgb) {
  Bytes out;
  for (std::uint32_t c : rgb) {
    out.insert(out.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                           static_cast<std::uint8_t>(c >> 16), 0x77});
  }
  return out;
}

struct CursorDepthCase {
  const char* what;
  IconBitmapDesc desc;  // 3 x 2 pictures, rows needing padding
  std::vector<std::uint32_t> want;
};

std::vector<CursorDepthCase> cursor_depth_cases() {
  std::vector<CursorDepthCase> cases;
  IconBitmapDesc d;
  d.width = 3;
  d.height = 2;

  d.bits_per_pixel = 1;
  // Index 0 is blue and 1 is red, so pixels 1, 0, 1, 0, 0, 1 read red, blue, red, blue, blue, red.
  d.palette = cursor_palette_of({0x0000FF, 0xFF0000});
  d.pixels = {1, 0, 1, 0, 0, 1};
  cases.push_back({"1 bit", d, {kRed, kBlue, kRed, kBlue, kBlue, kRed}});

  d.bits_per_pixel = 4;
  // colours_used of 3 limits the table; index 15 has no entry and decodes as opaque black.
  d.colours_used = 3;
  d.palette = cursor_palette_of({0x0000FF, 0xFF0000, 0x00FF00});
  d.pixels = {2, 1, 0, 15, 2, 1};  // 15 lies past the three-colour table
  cases.push_back(
      {"4 bit, index past table is black", d, {kGreen, kRed, kBlue, kBlack, kGreen, kRed}});

  d.bits_per_pixel = 8;
  d.colours_used = 0;
  d.palette = cursor_palette_of({0x0000FF, 0xFF0000});
  // A 256-entry table padded with zero entries, so index 255 is black.
  d.palette.resize(256 * 4, 0);
  d.pixels = {1, 0, 255, 0, 1, 1};
  cases.push_back({"8 bit full table", d, {kRed, kBlue, kBlack, kBlue, kRed, kRed}});

  d.palette.clear();
  d.bits_per_pixel = 16;
  // Each 5-bit channel is shifted up by 3: 0x7C00 gives red 0xF8, 0x4210 gives 16 << 3 = 0x80 in
  // every channel, and 0x7FFF gives 0xF8F8F8 rather than white.
  d.pixels = {0x7C00, 0x03E0, 0x001F, 0x4210, 0x0000, 0x7FFF};
  cases.push_back(
      {"16 bit 5-5-5", d, {0xFFF80000, 0xFF00F800, 0xFF0000F8, 0xFF808080, kBlack, 0xFFF8F8F8}});

  // Bit fields of a 5-6-5 layout do not change the reading: still 5-5-5.
  d.compression = 3;
  // Three little-endian masks, 0xF800, 0x07E0 and 0x001F, that a 5-6-5 reader would use.
  d.after_header = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
  cases.push_back({"16 bit bit fields stay 5-5-5",
                   d,
                   {0xFFF80000, 0xFF00F800, 0xFF0000F8, 0xFF808080, kBlack, 0xFFF8F8F8}});
  d.compression = 0;
  d.after_header.clear();

  d.bits_per_pixel = 24;
  d.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0, 0xFFFFFF};
  cases.push_back({"24 bit", d, {kRed, kGreen, kBlue, 0xFF123456, kBlack, kWhite}});

  d.bits_per_pixel = 32;
  d.top_down = true;
  // Alpha is kept as written, even the 0 of the second pixel, because other alpha bytes are
  // non-zero.
  d.pixels = {0x80FF0000, 0x00FF00, 0xFF0000FF, 0x10123456, 0, 0xFFFFFFFF};
  cases.push_back({"32 bit top-down with alpha",
                   d,
                   {0x80FF0000, 0x0000FF00, kBlue, 0x10123456, kClear, kWhite}});
  return cases;
}

TEST(CursorBitmap, DecodesEveryDepth) {
  for (const CursorDepthCase& c : cursor_depth_cases()) {
    SCOPED_TRACE(c.what);
    const auto img = decode(fixtures::write_icon_bitmap(c.desc));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 3u);
    EXPECT_EQ(img->height, 2u);
    EXPECT_EQ(all_argb(*img), c.want);
    // A single picture has no frame delay.
    EXPECT_EQ(img->delay_ms, 0u);
  }
}

TEST(CursorBitmap, MaskRules) {
  // Pixels: black, (1,0,0), red, blue; mask on the first three.
  IconBitmapDesc d;
  d.width = 2;
  d.height = 2;
  d.bits_per_pixel = 24;
  // 0x010000 is almost black but not black, to show that only exact black turns clear under the
  // mask.
  d.pixels = {0x000000, 0x010000, 0xFF0000, 0x0000FF};
  d.mask = {1, 1, 1, 0};
  const auto opaque = decode(fixtures::write_icon_bitmap(d));
  ASSERT_TRUE(opaque);
  // Under the mask, black becomes clear and any other colour becomes opaque white; the unmasked
  // blue pixel stays.
  EXPECT_EQ(all_argb(*opaque), (std::vector<std::uint32_t>{kClear, kWhite, kWhite, kBlue}));

  // A 32-bit picture with all alpha bytes 0 is opaque and uses its mask.
  d.bits_per_pixel = 32;
  const auto zero_alpha = decode(fixtures::write_icon_bitmap(d));
  ASSERT_TRUE(zero_alpha);
  EXPECT_EQ(all_argb(*zero_alpha), (std::vector<std::uint32_t>{kClear, kWhite, kWhite, kBlue}));

  // One non-zero alpha byte: alpha is kept everywhere and the mask ignored.
  d.pixels = {0x000000, 0x010000, 0xFF0000, 0x400000FF};
  const auto with_alpha = decode(fixtures::write_icon_bitmap(d));
  ASSERT_TRUE(with_alpha);
  EXPECT_EQ(all_argb(*with_alpha),
            (std::vector<std::uint32_t>{0x00000000, 0x00010000, 0x00FF0000, 0x400000FF}));

  // Data ending inside the mask: decoded without one.
  d.bits_per_pixel = 24;
  d.pixels = {0x000000, 0x010000, 0xFF0000, 0x0000FF};
  Bytes cut = fixtures::write_icon_bitmap(d);
  // The 1-bit mask of a 2 × 2 picture takes two 4-byte rows; dropping its last byte leaves it
  // incomplete.
  cut.pop_back();
  const auto unmasked = decode(cut);
  ASSERT_TRUE(unmasked);
  // Without a mask, every pixel keeps its colour at full alpha.
  EXPECT_EQ(all_argb(*unmasked), (std::vector<std::uint32_t>{kBlack, 0xFF010000, kRed, kBlue}));
}

TEST(CursorBitmap, SizeFromHeaderOrHints) {
  IconBitmapDesc d;
  d.width = 4;
  d.height = 3;
  d.bits_per_pixel = 24;
  d.pixels.assign(12, 0x00FF00);
  struct Row {
    const char* what;
    std::optional<std::int32_t> header_width, header_height;
    std::uint32_t width_hint, height_hint;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> want;
  };
  const Row rows[] = {
      {"header sizes win", std::nullopt, std::nullopt, 99, 99, std::pair{4u, 3u}},
      {"width 0 takes the hint", 0, std::nullopt, 4, 0, std::pair{4u, 3u}},
      {"negative width takes the hint", -4, std::nullopt, 4, 0, std::pair{4u, 3u}},
      {"height 1 takes the hint", std::nullopt, 1, 0, 3, std::pair{4u, 3u}},
      {"height 0 takes the hint", std::nullopt, 0, 0, 3, std::pair{4u, 3u}},
      {"height 0 and no hint", std::nullopt, 0, 0, 0, std::nullopt},
      {"width 0 and no hint", 0, std::nullopt, 0, 0, std::nullopt},
      {"odd header height halves down", std::nullopt, 7, 0, 0, std::pair{4u, 3u}},
  };
  // The header height is halved, rounding down: 7 gives 3, while 1 gives 0 and falls back to the
  // hint. Hints are used only when the header size is unusable, and with no hint the picture is
  // refused.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    IconBitmapDesc v = d;
    v.header_width = r.header_width;
    v.header_height = r.header_height;
    const auto img =
        decode_icon_image(fixtures::write_icon_bitmap(v), r.width_hint, r.height_hint, 0, 0);
    ASSERT_EQ(img.has_value(), r.want.has_value());
    if (img) {
      EXPECT_EQ(img->width, r.want->first);
      EXPECT_EQ(img->height, r.want->second);
      // The bottom-right pixel checks that the whole 4 × 3 picture was read.
      EXPECT_EQ(argb_at(*img, 3, 2), kGreen);
    }
  }
}

TEST(CursorBitmap, RefusedBitmaps) {
  // Each row starts from a valid 2 × 2, 8-bit picture and spoils one thing.
  const auto base = [] {
    IconBitmapDesc d;
    d.width = 2;
    d.height = 2;
    d.bits_per_pixel = 8;
    d.palette = cursor_palette_of({0x0000FF, 0xFF0000, 0x00FF00, 0xFFFFFF});
    d.colours_used = 4;
    d.pixels = {0, 1, 2, 3};
    return d;
  };
  std::vector<std::pair<const char*, Bytes>> rows;
  {
    auto d = base();
    d.bits_per_pixel = 2;  // its four-colour table is valid
    rows.push_back({"2 bits per pixel", fixtures::write_icon_bitmap(d)});
  }
  {
    auto d = base();
    d.compression = 1;
    rows.push_back({"RLE compression", fixtures::write_icon_bitmap(d)});
  }
  {
    auto d = base();
    // 200 four-byte entries need 800 bytes of table, far more than the data holds.
    d.colours_used = 200;  // table runs past the data
    rows.push_back({"colour table past the end", fixtures::write_icon_bitmap(d)});
  }
  {
    // 40-byte header and 16-byte table, then 4 of the 8 bytes that two 4-byte-aligned rows of 2
    // pixels take.
    auto d = base();
    d.omit_mask = true;
    d.truncate_to = 40 + 16 + 4;  // half the colour rows
    rows.push_back({"colour bitmap cut", fixtures::write_icon_bitmap(d)});
  }
  {
    auto d = base();
    d.header_width = 257;
    rows.push_back({"width above 256", fixtures::write_icon_bitmap(d)});
  }
  {
    auto d = base();
    // Halved, this gives a height of 257.
    d.header_height = 2 * 257;
    rows.push_back({"height above 256", fixtures::write_icon_bitmap(d)});
  }
  {
    Bytes b = fixtures::write_icon_bitmap(base());
    // Byte 0 is the low byte of the header-size field.
    b[0] = 39;
    rows.push_back({"header below 40 bytes", b});
  }
  {
    Bytes b = fixtures::write_icon_bitmap(base());
    b[0] = 200;
    rows.push_back({"header past the data", b});
  }
  {
    auto d = base();
    d.bits_per_pixel = 24;
    d.compression = 3;  // a 40-byte header then needs 12 bytes of masks
    d.pixels.assign(4, 0);
    d.palette.clear();
    d.omit_mask = true;
    // 44 bytes leave only 4 of the 12 mask bytes.
    d.truncate_to = 44;
    rows.push_back({"bit-field masks past the data", fixtures::write_icon_bitmap(d)});
  }
  rows.push_back({"three bytes", Bytes{40, 0, 0}});
  rows.push_back({"empty", Bytes{}});
  for (const auto& [what, bytes] : rows) {
    SCOPED_TRACE(what);
    // Hints of 2 × 2 are given, so each refusal comes from the spoiled part, not from a missing
    // size.
    EXPECT_FALSE(decode(bytes, 2, 2));
  }
}

TEST(CursorBitmap, HotSpotIsClampedIntoThePicture) {
  const Bytes image = fixtures::solid_icon_bitmap(32, 16, 0xFF00FF00);
  struct Row {
    std::uint32_t x, y, want_x, want_y;
  };
  for (const Row r :
       {Row{5, 40, 5, 15}, Row{40, 3, 31, 3}, Row{31, 15, 31, 15}, Row{0xFFFFFFFF, 0, 31, 0}}) {
    const auto img = decode_icon_image(image, 0, 0, r.x, r.y);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->hotspot_x, r.want_x);
    EXPECT_EQ(img->hotspot_y, r.want_y);
  }
}

fixtures::PngDesc png_desc(std::uint32_t w, std::uint32_t h, int colour_type, Bytes rows) {
  fixtures::PngDesc p;
  p.width = w;
  p.height = h;
  p.colour_type = colour_type;
  p.rows = std::move(rows);
  return p;
}

TEST(CursorPng, DecodesNormalisedSamples) {
  struct Row {
    const char* what;
    fixtures::PngDesc desc;
    std::vector<std::uint32_t> want;
  };
  // PNG colour types 6, 2, 0 and 4 are RGBA, RGB, grey, and grey with alpha. Grey is copied into
  // all three channels, and in the last row 50 and 60 give grey 0x32 and alpha 0x3C.
  const Row rows[] = {
      {"RGBA", png_desc(2, 1, 6, {255, 0, 0, 128, 0, 0, 255, 255}), {0x80FF0000, kBlue}},
      {"RGB", png_desc(2, 1, 2, {1, 2, 3, 4, 5, 6}), {0xFF010203, 0xFF040506}},
      {"grey", png_desc(2, 1, 0, {9, 200}), {0xFF090909, 0xFFC8C8C8}},
      {"grey with alpha", png_desc(1, 1, 4, {50, 60}), {0x3C323232}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Bytes png = fixtures::write_png(r.desc);
    ASSERT_FALSE(png.empty());
    const auto img = decode_icon_image(png, 0, 0, 7, 7);
    ASSERT_TRUE(img);
    EXPECT_EQ(all_argb(*img), r.want);
    // The hot spot of 7 is clamped to the last column, width − 1.
    EXPECT_EQ(img->hotspot_x, img->width - 1);
  }
}

TEST(CursorPng, RefusesOversizedAndBrokenFiles) {
  const Bytes big = fixtures::write_png(png_desc(257, 1, 0, Bytes(257, 0)));
  ASSERT_FALSE(big.empty());
  EXPECT_FALSE(decode(big));
  Bytes broken = fixtures::write_png(png_desc(2, 2, 0, Bytes(4, 0)));
  broken.resize(broken.size() - 20);  // cut inside the image data
  EXPECT_FALSE(decode(broken));
  // A header claiming a giant picture is refused before decoding.
  Bytes giant = fixtures::write_png(png_desc(1, 1, 0, Bytes(1, 0)));
  // Offset 16 is the high byte of the IHDR width, so the 1-pixel width becomes 0x40000001.
  giant[16] = 0x40;
  EXPECT_FALSE(decode(giant));
}

TEST(CursorScore, PointsBySizeAndDepth) {
  struct Row {
    std::uint32_t w, h, bpp;
    std::int64_t want;
  };
  // Each expected score is written as three parts. In every row the last part equals the width
  // capped at 64. The middle part goes by depth: 1000 for 32, 800 for 24, 600 for 8, 500 for 0,
  // 400 for 4, 300 for 2, 16 and 33, and 200 for 1.
  const Row rows[] = {
      {16, 16, 32, 200 + 1000 + 16},  {32, 32, 8, 400 + 600 + 32},  {48, 48, 32, 400 + 1000 + 48},
      {24, 31, 0, 300 + 500 + 24},    {128, 65, 1, 250 + 200 + 64}, {8, 8, 4, 100 + 400 + 8},
      {256, 256, 24, 100 + 800 + 64}, {16, 23, 2, 200 + 300 + 16},  {64, 64, 33, 400 + 300 + 64},
      {129, 20, 16, 100 + 300 + 64},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(cursor_entry_score(r.w, r.h, r.bpp), r.want) << r.w << "x" << r.h << "@" << r.bpp;
  }
  for (auto [w, h] : {std::pair{0u, 16u}, {16u, 0u}, {257u, 16u}, {16u, 300u}}) {
    // A zero side or a side above 256 scores the lowest int64, below any real entry.
    EXPECT_EQ(cursor_entry_score(w, h, 32), std::numeric_limits<std::int64_t>::min());
  }
}

// A 32-bit picture whose colour tells the entries apart.
Bytes tagged_bitmap(std::uint32_t side, std::uint32_t argb, std::uint16_t bpp = 32) {
  IconBitmapDesc d;
  d.width = side;
  d.height = side;
  d.bits_per_pixel = bpp;
  // Depths of 8 or less draw every pixel from a one-colour table; 24-bit pictures drop the alpha
  // byte.
  if (bpp <= 8) {
    d.palette = cursor_palette_of({argb & 0xFFFFFF});
    d.colours_used = 1;
    d.pixels.assign(std::size_t{side} * side, 0);
  } else {
    d.pixels.assign(std::size_t{side} * side, bpp == 32 ? argb : argb & 0xFFFFFF);
  }
  return fixtures::write_icon_bitmap(d);
}

// field4 and field6 hold planes and bit count in an icon directory, but the hot spot in a cursor
// directory.
IconDirEntryDesc entry(std::uint8_t w, std::uint8_t h, std::uint16_t field4, std::uint16_t field6,
                       Bytes image) {
  return {w, h, field4, field6, std::move(image), std::nullopt, std::nullopt};
}

TEST(IconDirectory, PicksTheBestEntryAndKeepsTheFirstOnTies) {
  const Bytes ico =
      fixtures::write_icon_dir(1, {entry(16, 16, 1, 32, tagged_bitmap(16, 0xFF000001)),
                                   entry(32, 32, 1, 8, tagged_bitmap(32, 0xFF000002, 8)),
                                   entry(48, 48, 1, 32, tagged_bitmap(48, 0xFF000003))});
  // Scores: 16 × 16 at 32 bits is 1216, 32 × 32 at 8 bits is 1032, and 48 × 48 at 32 bits is 1448,
  // so the last entry wins.
  const auto best = parse_ico_cur(ico);
  ASSERT_TRUE(best);
  EXPECT_EQ(best->width, 48u);
  EXPECT_EQ(argb_at(*best, 0, 0), 0xFF000003u);

  const Bytes tie =
      fixtures::write_icon_dir(1, {entry(32, 32, 1, 32, tagged_bitmap(32, 0xFF000001)),
                                   entry(32, 32, 1, 32, tagged_bitmap(32, 0xFF000002))});
  // Equal scores keep the earlier entry.
  const auto first = parse_ico_cur(tie);
  ASSERT_TRUE(first);
  EXPECT_EQ(argb_at(*first, 0, 0), 0xFF000001u);

  // A 256 x 256 entry is written with size bytes 0.
  const Bytes large =
      fixtures::write_icon_dir(1, {entry(0, 0, 1, 32, tagged_bitmap(256, 0xFF000004))});
  const auto img = parse_ico_cur(large);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 256u);
}

TEST(IconDirectory, CursorDepthComesFromTheImageNotTheHotSpotField) {
  // The first entry's hot-spot-y field reads 32; were it taken as a depth the
  // 8-bit picture would outscore the 24-bit one.
  const Bytes cur =
      fixtures::write_icon_dir(2, {entry(32, 32, 3, 32, tagged_bitmap(32, 0xFF000001, 8)),
                                   entry(32, 32, 4, 5, tagged_bitmap(32, 0xFF000002, 24))});
  // Scored by the decoded pictures, 32 × 32 gives 1032 at 8 bits and 1232 at 24 bits, so the
  // second entry wins and keeps its own hot spot 4, 5.
  const auto best = parse_ico_cur(cur);
  ASSERT_TRUE(best);
  EXPECT_EQ(argb_at(*best, 0, 0), 0xFF000002u);
  EXPECT_EQ(best->hotspot_x, 4u);
  EXPECT_EQ(best->hotspot_y, 5u);
}

TEST(IconDirectory, IconEntriesPassNoHotSpot) {
  const Bytes ico = fixtures::write_icon_dir(1, {entry(32, 32, 9, 32, tagged_bitmap(32, kRed))});
  const auto img = parse_ico_cur(ico);
  ASSERT_TRUE(img);
  // In a type-1 directory, field4's 9 is not a hot spot, so both coordinates stay 0.
  EXPECT_EQ(img->hotspot_x, 0u);
  EXPECT_EQ(img->hotspot_y, 0u);
}

TEST(IconDirectory, CurHotSpotIsClamped) {
  const auto img = parse_ico_cur(fixtures::write_cur(tagged_bitmap(32, kRed), 32, 32, 5, 40));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->hotspot_x, 5u);
  EXPECT_EQ(img->hotspot_y, 31u);
}

TEST(IconDirectory, BrokenEntriesAreSkipped) {
  IconDirEntryDesc past_end{16, 16, 0, 0, tagged_bitmap(16, 0xFF000001), std::nullopt, 0x7FFFFFF0};
  IconDirEntryDesc undecodable{16, 16, 0, 0, Bytes(60, 0xEE), std::nullopt, std::nullopt};
  IconDirEntryDesc good{16, 16, 0, 0, tagged_bitmap(16, 0xFF000002), std::nullopt, std::nullopt};
  // All three tie at 16 × 16, so the good entry wins only because the first two are dropped rather
  // than scored.
  const auto img = parse_ico_cur(fixtures::write_icon_dir(2, {past_end, undecodable, good}));
  ASSERT_TRUE(img);
  EXPECT_EQ(argb_at(*img, 0, 0), 0xFF000002u);

  // A directory that claims more entries than the file holds keeps the ones it has.
  Bytes claims_more = fixtures::write_icon_dir(2, {good});
  // Byte 4 is the low byte of the entry count; 64 entries are claimed but only one is present.
  claims_more[4] = 64;
  EXPECT_TRUE(parse_ico_cur(claims_more));

  // With no entry decoding, there is no result.
  EXPECT_FALSE(parse_ico_cur(fixtures::write_icon_dir(2, {past_end, undecodable})));
}

TEST(IconDirectory, RefusedDirectories) {
  const Bytes good = fixtures::write_cur(tagged_bitmap(8, kRed), 8, 8, 0, 0);
  const auto with = [&](std::size_t at, std::uint8_t v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  // Bytes 0, 2 and 4 hold the reserved word, the type and the count; the directory header needs
  // six bytes.
  const std::pair<const char*, Bytes> rows[] = {
      {"reserved not 0", with(0, 1)},
      {"type 0", with(2, 0)},
      {"type 3", with(2, 3)},
      {"no entries", with(4, 0)},
      {"five bytes", Bytes(good.begin(), good.begin() + 5)},
  };
  ASSERT_TRUE(parse_ico_cur(good));
  for (const auto& [what, bytes] : rows) {
    EXPECT_FALSE(parse_ico_cur(bytes)) << what;
    // parse_cursor_file refuses these bytes as well.
    EXPECT_FALSE(parse_cursor_file(bytes)) << what;
  }
}

TEST(IconDirectory, CursorFileOfADirectoryIsOneFrame) {
  const auto frames = parse_cursor_file(fixtures::write_cur(tagged_bitmap(8, kRed), 8, 8, 1, 2));
  ASSERT_TRUE(frames);
  ASSERT_EQ(frames->size(), 1u);
  EXPECT_EQ((*frames)[0].hotspot_y, 2u);
  // A still cursor gives one frame with no delay.
  EXPECT_EQ((*frames)[0].delay_ms, 0u);
}

}  // namespace
}  // namespace quorel
