/*
 * Tests the BMP and DIB decoders on files built by the fixture writer from BmpDesc descriptions.
 * Each bit depth is decoded both bottom-up and top-down and checked pixel by pixel against
 * expected RGBA values. A table of malformed headers checks each refusal's exact message. icon_dib
 * builds the double-height icon layout, whose AND mask decode_dib returns when DibOptions::icon is
 * set. palette_of and claiming_size build or patch raw bytes that a description cannot express.
 */
#include "formats/dib.h"

#include <gtest/gtest.h>

#include "fixtures/formats/standard_images.h"
#include "formats/image_test_support.h"

namespace quorel {
namespace {

using fixtures::BmpDesc;

using test_support::error_of;

// Palette quads B, G, R, 0 for colours written 0xRRGGBB.
Bytes palette_of(std::initializer_list<std::uint32_t> colours) {
  Bytes out;
  for (std::uint32_t c : colours) {
    // Each channel is shifted down to its own byte, so 0x0000FF gives the quad FF 00 00 00 with
    // blue in the first byte.
    out.insert(out.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                           static_cast<std::uint8_t>(c >> 16), 0});
  }
  return out;
}

// A valid 1 x 1 file whose header then claims `width` x `height`.
Bytes claiming_size(std::int32_t width, std::int32_t height) {
  Bytes out = fixtures::write_bmp({1, 1, 24, 0, 40, {}, 0, {}, {0}, 0});
  // Bytes 18 and 22 are the info header's width and height, each a little-endian 32-bit field
  // after the 14-byte file header. Width 65536 is written as 00 00 01 00. Negative heights pass
  // through the unsigned cast as their two's-complement bytes, which is how the top-down and
  // INT32_MIN cases are made.
  for (int i = 0; i < 4; ++i) {
    out[18 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (8 * i));
    out[22 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (8 * i));
  }
  return out;
}

// The want vector is indexed as y * width + x, matching the loop in EveryDepthBottomUpAndTopDown.
struct DepthCase {
  const char* name;
  BmpDesc desc;  // width x 2 rows, pixels top row first
  std::vector<std::uint32_t> want;
};

// Widths are chosen so that every row needs padding.
std::vector<DepthCase> depth_cases() {
  const std::uint32_t red = rgba(255, 0, 0, 255), green = rgba(0, 255, 0, 255);
  const std::uint32_t blue = rgba(0, 0, 255, 255), black = rgba(0, 0, 0, 255);
  std::vector<DepthCase> cases;
  {
    // Palette index 0 is blue and index 1 is red, so each set bit decodes as red. Five 1-bit
    // pixels fit in one byte, yet each row is still padded to four.
    BmpDesc s{5, 2, 1, 0, 40, {}, 0, palette_of({0x0000FF, 0xFF0000}), {}, 0};
    s.pixels = {1, 0, 1, 1, 0, 0, 0, 0, 1, 1};
    cases.push_back({"1 bit", s, {red, blue, red, red, blue, blue, blue, blue, red, red}});
  }
  {
    BmpDesc s{3, 2, 4, 0, 40, {}, 3, palette_of({0x00FF00, 0x0000FF, 0xFF0000}), {}, 0};
    s.pixels = {2, 1, 0, 0, 1, 2};
    cases.push_back({"4 bit", s, {red, blue, green, green, blue, red}});
  }
  {
    // Index 7 lies past the three-entry table: black.
    BmpDesc s{3, 2, 8, 0, 40, {}, 3, palette_of({0xFF0000, 0x00FF00, 0x0000FF}), {}, 0};
    s.pixels = {0, 1, 2, 7, 2, 1};
    cases.push_back({"8 bit", s, {red, green, blue, black, blue, green}});
  }
  {
    // With no bit fields, a 16-bit pixel holds five bits each of red, green and blue. 0x4210 holds
    // 16 in every field, which widens to 132.
    BmpDesc s{3, 2, 16, 0, 40, {}, 0, {}, {}, 0};  // 5-5-5
    s.pixels = {0x7C00, 0x03E0, 0x001F, 0x0000, 0x4210, 0x7FFF};
    cases.push_back(
        {"16 bit 555",
         s,
         {red, green, blue, black, rgba(132, 132, 132, 255), rgba(255, 255, 255, 255)}});
  }
  {
    // The masks give five, six and five bits. 0x0020 is green 1 of 63, which widens to 4. 0x8410
    // holds red and blue 16, which widen to 132, and green 32, which widens to 130.
    BmpDesc s{3, 2, 16, 3, 40, {0xF800, 0x07E0, 0x001F, 0}, 0, {}, {}, 0};  // 5-6-5
    s.pixels = {0xF800, 0x07E0, 0x001F, 0x0020, 0x8410, 0xFFFF};
    cases.push_back({"16 bit 565",
                     s,
                     {red, green, blue, rgba(0, 4, 0, 255), rgba(132, 130, 132, 255),
                      rgba(255, 255, 255, 255)}});
  }
  {
    BmpDesc s{3, 2, 24, 0, 40, {}, 0, {}, {}, 0};
    s.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030, 0x000000, 0xFFFFFF};
    cases.push_back(
        {"24 bit",
         s,
         {red, green, blue, rgba(0x10, 0x20, 0x30, 255), black, rgba(255, 255, 255, 255)}});
  }
  {
    // Alpha comes from each pixel's top byte, so 0x80FF0000 is red at alpha 128. Because some
    // alpha byte is non-zero, the green pixel keeps its alpha of 0.
    BmpDesc s{2, 2, 32, 0, 40, {}, 0, {}, {}, 0};
    s.pixels = {0x80FF0000, 0x0000FF00, 0xFF0000FF, 0x01020304};
    cases.push_back(
        {"32 bit alpha", s, {rgba(255, 0, 0, 128), rgba(0, 255, 0, 0), blue, rgba(2, 3, 4, 1)}});
  }
  {
    // Alpha bytes all zero: the picture is opaque.
    BmpDesc s{2, 2, 32, 0, 40, {}, 0, {}, {}, 0};
    s.pixels = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00010203};
    cases.push_back({"32 bit zero alpha", s, {red, green, blue, rgba(1, 2, 3, 255)}});
  }
  {
    // V5 header with bit fields in A, B, G, R byte order and an alpha mask.
    BmpDesc s{2, 2, 32, 3, 124, {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF}, 0, {}, {}, 0};
    // Each channel is cut out by its mask, so 0x04030201 yields red 0x02, green 0x03, blue 0x04
    // and alpha 0x01.
    s.pixels = {0x0000FF80, 0x00FF00FF, 0xFF000040, 0x04030201};
    cases.push_back(
        {"32 bit fields",
         s,
         {rgba(255, 0, 0, 128), rgba(0, 255, 0, 255), rgba(0, 0, 255, 64), rgba(2, 3, 4, 1)}});
  }
  return cases;
}

TEST(BmpDecode, EveryDepthBottomUpAndTopDown) {
  for (const DepthCase& c : depth_cases()) {
    // A negative height marks rows stored top row first. The decoded image must come out the same
    // either way, with height reported as 2.
    for (bool top_down : {false, true}) {
      BmpDesc desc = c.desc;
      if (top_down) desc.height = -desc.height;
      auto img = decode_bmp(fixtures::write_bmp(desc));
      ASSERT_TRUE(img) << c.name << ": " << error_of(img);
      ASSERT_EQ(img->width, static_cast<std::uint32_t>(c.desc.width)) << c.name;
      ASSERT_EQ(img->height, 2u) << c.name;
      for (std::uint32_t i = 0; i < c.want.size(); ++i) {
        // With width 3, index i = 4 maps back to x 1, y 1.
        const std::uint32_t x = i % img->width, y = i / img->width;
        EXPECT_EQ(img->pixel(x, y), c.want[i])
            << c.name << (top_down ? " top-down" : "") << " at " << x << "," << y;
      }
    }
  }
}

TEST(BmpDecode, FileHeaderOffsetLocatesThePixels) {
  // The last field is 7 here. The expected values check that the pixels are read where the file
  // header's offset points.
  BmpDesc s{2, 1, 24, 0, 40, {}, 0, {}, {0x112233, 0x445566}, 7};
  auto img = decode_bmp(fixtures::write_bmp(s));
  ASSERT_TRUE(img) << error_of(img);
  EXPECT_EQ(img->pixel(0, 0), rgba(0x11, 0x22, 0x33, 255));
  EXPECT_EQ(img->pixel(1, 0), rgba(0x44, 0x55, 0x66, 255));
}

TEST(BmpDecode, RefusesWhatItCannotRead) {
  // Bit fields (compression 3) decode at 16 and 32 bits in the depth cases but are refused at 24,
  // and compression 1 and depth 2 are refused outright.
  BmpDesc rle{2, 2, 8, 1, 40, {}, 0, palette_of({0}), {0, 0, 0, 0}, 0};
  BmpDesc two_bit{2, 2, 2, 0, 40, {}, 0, palette_of({0, 0, 0, 0}), {0, 0, 0, 0}, 0};
  BmpDesc fields24{1, 1, 24, 3, 40, {1, 2, 4, 0}, 0, {}, {0}, 0};
  Bytes truncated =
      fixtures::write_bmp({4, 4, 24, 0, 40, {}, 0, {}, std::vector<std::uint32_t>(16), 0});
  // Dropping one byte leaves the last pixel row short. The decoder refuses it rather than padding
  // it.
  truncated.resize(truncated.size() - 1);
  Bytes core_header = fixtures::write_bmp({1, 1, 24, 0, 40, {}, 0, {}, {0}, 0});
  // Offset 14 is the info header's size field. Setting it to 12 draws its own message even though
  // a full 40-byte header follows.
  core_header[14] = 12;
  // The 200 asks for a far larger colour table than the single entry written, and the decoder
  // refuses it as truncated.
  Bytes big_palette = fixtures::write_bmp({1, 1, 8, 0, 40, {}, 200, palette_of({0}), {0}, 0});

  struct Case {
    const char* name;
    Bytes file;
    std::string detail;
  };
  // A top-down height is reported by its magnitude, so INT32_MIN appears as 2147483648 without
  // overflow. Four bytes starting with 'B', 'M' are still refused as not a BMP.
  const Case cases[] = {
      {"rle", fixtures::write_bmp(rle), "unsupported DIB compression 1 at 8 bits"},
      {"two bit", fixtures::write_bmp(two_bit), "unsupported DIB bit depth 2"},
      {"limit", claiming_size(65536, 2000), "image 65536x2000 exceeds safety limit"},
      {"limit top-down", claiming_size(8193, -8192), "image 8193x8192 exceeds safety limit"},
      {"zero width", claiming_size(0, 2), "invalid DIB dimensions 0x2"},
      {"zero height", claiming_size(2, 0), "invalid DIB dimensions 2x0"},
      {"lowest height", claiming_size(1, INT32_MIN), "image 1x2147483648 exceeds safety limit"},
      {"fields at 24 bits", fixtures::write_bmp(fields24),
       "unsupported DIB compression 3 at 24 bits"},
      {"truncated", truncated, "DIB pixel data truncated"},
      {"core header", core_header, "unsupported DIB header size 12"},
      {"palette", big_palette, "DIB colour table truncated"},
      {"file header only", Bytes{'B', 'M', 0, 0}, "not a BMP file"},
  };
  for (const Case& c : cases) {
    // Every message carries the image_decode prefix, so error_of compares the whole text.
    EXPECT_EQ(error_of(decode_bmp(c.file)), "standard image decode error: " + c.detail) << c.name;
  }
}

// An icon image: the colour rows, then the AND mask, with the height doubled.
Bytes icon_dib(BmpDesc desc, const std::vector<int>& mask_bits) {
  // The colour part is written with the real height h so its rows are sized right, and the header
  // is patched to 2 * h afterwards.
  const std::int32_t h = desc.height;
  desc.height = 2 * h;
  BmpDesc colour_only = desc;
  colour_only.height = h;
  Bytes out = fixtures::write_dib(colour_only);
  // Patch the doubled height into the header, then append mask rows (4 bytes
  // each for widths up to 32), stored bottom-up.
  const std::uint32_t doubled = static_cast<std::uint32_t>(2 * h);
  // write_dib emits no 14-byte file header, so the height field sits at offset 8 here rather than
  // 22.
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<std::uint8_t>(doubled >> (8 * i));
  // Mask rows go out bottom row first. For width 2 and mask {1, 0, 0, 1}, the first row written is
  // 0x40 (x 1 set) and the second is 0x80 (x 0 set).
  for (std::int32_t row = h - 1; row >= 0; --row) {
    std::uint8_t bits[4] = {0, 0, 0, 0};
    for (std::int32_t x = 0; x < desc.width; ++x) {
      if (mask_bits[static_cast<std::size_t>(row * desc.width + x)]) {
        // Bit 7 of each byte is the leftmost pixel, so x 0 sets 0x80 and x 9 sets 0x40 in the
        // second byte.
        bits[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    out.insert(out.end(), bits, bits + 4);
  }
  return out;
}

TEST(DibDecode, IconLayoutHalvesTheHeightAndReturnsTheMask) {
  // Every alpha byte is zero, so the decoder reports has_alpha false and makes each pixel opaque.
  BmpDesc desc{2, 2, 32, 0, 40, {}, 0, {}, {0x00FF0000, 0x00000000, 0x000000FF, 0x00010101}, 0};
  DibOptions icon;
  icon.icon = true;
  auto img = decode_dib(icon_dib(desc, {1, 0, 0, 1}), icon);
  ASSERT_TRUE(img) << img.error().message();
  EXPECT_EQ(img->surface.height, 2u);
  EXPECT_FALSE(img->has_alpha);
  EXPECT_EQ(img->bits_per_pixel, 32);
  // and_mask holds one 0 or 1 byte per pixel, top row first, not the packed bits.
  EXPECT_EQ(img->and_mask, (Bytes{1, 0, 0, 1}));
  EXPECT_EQ(img->surface.pixel(0, 0), rgba(255, 0, 0, 255));

  // Without the mask bytes the picture still decodes, without a mask.
  Bytes cut = icon_dib(desc, {1, 0, 0, 1});
  // One byte short leaves the last mask row incomplete. The colour rows are intact, so the mask is
  // dropped whole rather than read in part.
  cut.resize(cut.size() - 1);
  auto unmasked = decode_dib(cut, icon);
  ASSERT_TRUE(unmasked) << unmasked.error().message();
  EXPECT_TRUE(unmasked->and_mask.empty());

  // Any non-zero alpha byte marks the alpha as in use.
  desc.pixels[3] = 0x01010101;
  auto alpha = decode_dib(icon_dib(desc, {0, 0, 0, 0}), icon);
  ASSERT_TRUE(alpha);
  EXPECT_TRUE(alpha->has_alpha);
  EXPECT_EQ(alpha->surface.pixel(0, 0), rgba(255, 0, 0, 0));
}

}  // namespace
}  // namespace quorel
