/*
 * Tests the standard image decoders on files made by fixture writers or assembled by hand. It
 * covers PNG colour types, bit depths, transparency and interlacing; JPEG baseline and progressive
 * scans; the first GIF frame placed on the logical screen; and the refusals for oversized or
 * damaged files. The last test checks that sniff_standard_image picks the format from the leading
 * bytes and that decode_standard_image yields the expected first pixel. Pixels are compared as
 * RGBA, four bytes each.
 */
#include "formats/standard_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

#include "fixtures/formats/standard_images.h"
#include "fixtures/render/pictures.h"
#include "formats/image_test_support.h"

namespace quorel {
namespace {

using fixtures::GifDesc;
using fixtures::GifFrame;
using fixtures::JpegDesc;
using fixtures::PngDesc;

using test_support::error_of;

// --- PNG ---

TEST(PngDecode, PaletteWithTransparencyAtTwoBits) {
  PngDesc desc;
  desc.width = 5;
  desc.height = 1;
  desc.colour_type = 3;
  desc.bit_depth = 2;
  // Four RGB palette entries: red, green, blue and 9,8,7.
  desc.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7};
  // tRNS gives alpha 0 to entry 0 and alpha 128 to entry 1.
  desc.trns = {0, 128};  // entries 2 and 3 stay opaque
  // Indexes 0, 1, 2, 3, 1 packed from the high bits: 00 01 10 11 | 01 000000.
  desc.rows = {0x1B, 0x40};
  auto img = decode_png(fixtures::write_png(desc));
  ASSERT_TRUE(img) << error_of(img);
  EXPECT_EQ(img->pixel(0, 0), rgba(255, 0, 0, 0));
  EXPECT_EQ(img->pixel(1, 0), rgba(0, 255, 0, 128));
  EXPECT_EQ(img->pixel(2, 0), rgba(0, 0, 255, 255));
  EXPECT_EQ(img->pixel(3, 0), rgba(9, 8, 7, 255));
  EXPECT_EQ(img->pixel(4, 0), rgba(0, 255, 0, 128));
}

TEST(PngDecode, SixteenBitSamplesAreScaledWithRounding) {
  PngDesc rgba16;
  rgba16.width = 2;
  rgba16.height = 1;
  rgba16.colour_type = 6;
  rgba16.bit_depth = 16;
  rgba16.rows = {0x12, 0x12, 0x12, 0xFF, 0xFF, 0xFF, 0x80, 0x80,  //
                 0x00, 0x00, 0x00, 0x80, 0x01, 0x01, 0xFF, 0xFF};
  auto img = decode_png(fixtures::write_png(rgba16));
  ASSERT_TRUE(img) << error_of(img);
  // Each 16-bit sample scales to 8 bits with rounding. Green 0x12FF is 4863, and 4863 / 257 is
  // about 18.92, which rounds to 0x13 where taking the high byte would give 0x12. Likewise 0x0080
  // rounds down to 0 and 0x0101 is exactly 1.
  EXPECT_EQ(img->pixel(0, 0), rgba(0x12, 0x13, 0xFF, 0x80));
  EXPECT_EQ(img->pixel(1, 0), rgba(0x00, 0x00, 0x01, 0xFF));

  PngDesc grey16;
  grey16.width = 1;
  grey16.height = 2;
  grey16.colour_type = 0;
  grey16.bit_depth = 16;
  grey16.rows = {0x34, 0x34, 0xAB, 0xCD};
  // The grey key 0xABCD equals the second row's sample, so only that pixel gets alpha 0; its grey
  // still scales to 0xAB.
  grey16.trns = {0xAB, 0xCD};
  auto grey = decode_png(fixtures::write_png(grey16));
  ASSERT_TRUE(grey) << error_of(grey);
  EXPECT_EQ(grey->pixel(0, 0), rgba(0x34, 0x34, 0x34, 255));
  EXPECT_EQ(grey->pixel(0, 1), rgba(0xAB, 0xAB, 0xAB, 0));  // the keyed grey
}

TEST(PngDecode, GreyAndColourTypesBecomeRgba) {
  struct Case {
    const char* name;
    PngDesc desc;
    std::vector<std::uint32_t> want;
  };
  // The fields in order are width, height, colour type, bit depth, interlaced, rows, palette and
  // tRNS. At 1 bit, 0xA0 reads 1,0,1 from the high bits. At 4 bits, 0x3F reads 3 and 15, which
  // scale by 17 to 0x33 and 0xFF. The RGB key holds three 16-bit samples, 4, 5 and 6, that match
  // the second pixel.
  const Case cases[] = {
      {"grey 1 bit",
       {3, 1, 0, 1, false, {0xA0}, {}, {}},
       {rgba(255, 255, 255, 255), rgba(0, 0, 0, 255), rgba(255, 255, 255, 255)}},
      {"grey 4 bit",
       {2, 1, 0, 4, false, {0x3F}, {}, {}},
       {rgba(0x33, 0x33, 0x33, 255), rgba(255, 255, 255, 255)}},
      {"grey alpha",
       {2, 1, 4, 8, false, {10, 20, 30, 40}, {}, {}},
       {rgba(10, 10, 10, 20), rgba(30, 30, 30, 40)}},
      {"rgb key",
       {2, 1, 2, 8, false, {1, 2, 3, 4, 5, 6}, {}, {0, 4, 0, 5, 0, 6}},
       {rgba(1, 2, 3, 255), rgba(4, 5, 6, 0)}},
  };
  for (const Case& c : cases) {
    auto img = decode_png(fixtures::write_png(c.desc));
    ASSERT_TRUE(img) << c.name << ": " << error_of(img);
    for (std::uint32_t x = 0; x < c.want.size(); ++x) {
      EXPECT_EQ(img->pixel(x, 0), c.want[x]) << c.name << " x=" << x;
    }
  }
}

TEST(PngDecode, InterlacedPassesCombine) {
  // 13x11 is not a multiple of the 8x8 interlace block, so the passes end with partial blocks at
  // the right and bottom edges.
  const Surface pic = fixtures::noise_surface(13, 11, -1, 99);
  PngDesc desc;
  desc.width = 13;
  desc.height = 11;
  desc.interlaced = true;
  desc.rows.assign(pic.pixels.begin(), pic.pixels.end());
  auto img = decode_png(fixtures::write_png(desc));
  ASSERT_TRUE(img) << error_of(img);
  EXPECT_EQ(img->pixels, pic.pixels);
  EXPECT_EQ(img->origin_x, 0);
}

void put_be32(Bytes& out, std::uint32_t v) {
  // Writes big-endian, high byte first, as PNG stores its integers.
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_chunk(Bytes& out, const Bytes& type_and_data) {
  // The argument starts with the 4-byte chunk type, so the length field counts only the data after
  // it, and the CRC covers type and data as PNG requires.
  put_be32(out, static_cast<std::uint32_t>(type_and_data.size() - 4));
  out.insert(out.end(), type_and_data.begin(), type_and_data.end());
  put_be32(out, static_cast<std::uint32_t>(
                    crc32(0, type_and_data.data(), static_cast<uInt>(type_and_data.size()))));
}

// A PNG signature, an IHDR chunk and an empty IDAT chunk: the header can be
// read, the pixels cannot.
Bytes png_header_only(std::uint32_t width, std::uint32_t height) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr = {'I', 'H', 'D', 'R'};
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  // Bit depth 8 and colour type 6, then zero for the compression, filter and interlace methods.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  put_chunk(out, ihdr);
  // The IDAT chunk carries no data, so any picture needs more image data than the file holds.
  put_chunk(out, {'I', 'D', 'A', 'T'});
  return out;
}

TEST(PngDecode, RefusesOversizedAndBrokenFiles) {
  EXPECT_EQ(error_of(decode_png(png_header_only(70000, 1000))),
            "standard image decode error: image 70000x1000 exceeds safety limit");
  // This is one row more than the 8192x8192 picture below, which passes the size check and fails
  // only on its data.
  EXPECT_EQ(error_of(decode_png(png_header_only(8192, 8193))),
            "standard image decode error: image 8192x8193 exceeds safety limit");
  // At the limit but with far too little image data to fill it: refused
  // before the picture is allocated.
  EXPECT_EQ(error_of(decode_png(png_header_only(8192, 8192))),
            "standard image decode error: PNG: image data too short for 8192x8192");
  // Real data compressed as far as it goes still decodes.
  const Bytes flat = fixtures::write_png({2048, 2048, 0, 1, false, Bytes(256 * 2048, 0), {}, {}});
  ASSERT_FALSE(flat.empty());
  // The file is under 1/200 of the raw rows, so the short-data refusal above must still accept
  // data this compressed.
  ASSERT_LT(flat.size() * 200, std::size_t{256} * 2048);
  auto flat_img = decode_png(flat);
  ASSERT_TRUE(flat_img) << flat_img.error().message();
  EXPECT_EQ(flat_img->pixels[0], 0);

  const Bytes good = fixtures::write_png({4, 4, 6, 8, false, Bytes(64, 7), {}, {}});
  Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() - 20));
  Bytes bad_crc = good;
  // The IHDR CRC starts at byte 29, after 8 signature bytes, a 4-byte length, a 4-byte type and 13
  // data bytes.
  bad_crc[29] ^= 0xFF;  // inside the IHDR CRC
  for (const Bytes& file : {png_header_only(4, 4), truncated, bad_crc}) {
    auto img = decode_png(file);
    ASSERT_FALSE(img);
    EXPECT_EQ(img.error().kind, FormatError::Kind::ImageDecode);
    // rfind from position 0 only matches at the start, so this checks a prefix.
    EXPECT_EQ(img.error().detail.rfind("PNG: ", 0), 0u) << img.error().detail;
  }
}

// --- JPEG ---

Bytes gradient(std::uint32_t w, std::uint32_t h, int components) {
  // The first sample runs from 0 at the left to 255 at the right. With three components the second
  // sample runs down the rows and the third stays at 128.
  Bytes out;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      out.push_back(static_cast<std::uint8_t>(x * 255 / (w - 1)));
      if (components == 3) {
        out.push_back(static_cast<std::uint8_t>(y * 255 / (h - 1)));
        out.push_back(128);
      }
    }
  }
  return out;
}

int max_difference(const Surface& img, const Bytes& samples, int components) {
  // Takes the largest difference over the three colour lanes, comparing a grey sample with all
  // three. Every alpha must be 255, since JPEG has no alpha.
  int worst = 0;
  for (std::size_t i = 0; i < img.pixel_count(); ++i) {
    for (int c = 0; c < 3; ++c) {
      const int want = samples[i * components + (components == 3 ? c : 0)];
      worst = std::max(worst, std::abs(img.pixels[i * 4 + c] - want));
    }
    EXPECT_EQ(img.pixels[i * 4 + 3], 255);
  }
  return worst;
}

TEST(JpegDecode, ProgressiveAndBaselineColourAndGrey) {
  struct Case {
    const char* name;
    int components;
    bool progressive;
  };
  for (const Case c : {Case{"progressive colour", 3, true}, Case{"baseline colour", 3, false},
                       Case{"progressive grey", 1, true}, Case{"baseline grey", 1, false}}) {
    JpegDesc desc{48, 40, c.components, gradient(48, 40, c.components), 95, c.progressive};
    auto img = decode_jpeg(fixtures::write_jpeg(desc));
    ASSERT_TRUE(img) << c.name << ": " << error_of(img);
    ASSERT_EQ(img->width, 48u);
    ASSERT_EQ(img->height, 40u);
    EXPECT_LE(max_difference(*img, desc.samples, c.components), 10) << c.name;
  }
}

// Rewrites the size fields of the first start-of-frame marker.
Bytes with_frame_size(Bytes jpeg, std::uint16_t w, std::uint16_t h) {
  // Starts past the SOI marker, and i + 9 < size keeps the bytes up to i + 8 in range. 0xC0 and
  // 0xC2 are the baseline and progressive frame markers. Each is followed by a 2-byte length and a
  // 1-byte precision, then height and width, big-endian, at i + 5 and i + 7.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<std::uint8_t>(h >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(h);
      jpeg[i + 7] = static_cast<std::uint8_t>(w >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(w);
      break;
    }
  }
  return jpeg;
}

TEST(JpegDecode, RefusesOversizedAndBrokenFiles) {
  const Bytes small = fixtures::write_jpeg({16, 16, 3, gradient(16, 16, 3), 80, false});
  // Only the frame header is changed, so the refusal comes from the size alone.
  EXPECT_EQ(error_of(decode_jpeg(with_frame_size(small, 9000, 9000))),
            "standard image decode error: image 9000x9000 exceeds safety limit");
  const Bytes header_cut(small.begin(), small.begin() + 30);
  auto cut = decode_jpeg(header_cut);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().detail.rfind("JPEG: ", 0), 0u) << cut.error().detail;
  // Data cut inside the scan still gives a picture, as viewers show it.
  const Bytes scan_cut(small.begin(), small.end() - 40);
  EXPECT_TRUE(decode_jpeg(scan_cut));
}

// --- GIF ---

const Bytes kPalette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

TEST(GifDecode, FirstFrameOnTheLogicalScreenWithTransparency) {
  GifDesc desc;
  desc.screen_width = 4;
  desc.screen_height = 3;
  desc.global_palette = kPalette;
  GifFrame first;
  first.left = 1;
  first.top = 1;
  first.width = 2;
  first.height = 2;
  first.transparent_index = 1;
  first.indices = {0, 1, 2, 3};
  GifFrame second = first;  // never shown
  second.left = 0;
  second.top = 0;
  second.transparent_index.reset();
  second.indices = {3, 3, 3, 3};
  desc.frames = {first, second};
  auto img = decode_gif(fixtures::write_gif(desc));
  ASSERT_TRUE(img) << error_of(img);
  ASSERT_EQ(img->width, 4u);
  ASSERT_EQ(img->height, 3u);
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      // The frame covers x 1..2 and y 1..2 with indices 0,1,2,3. That gives red at 1,1,
      // transparent index 1 at 2,1, blue at 1,2 and white at 2,2. The rest of the screen, like the
      // transparent pixel, stays 0.
      std::uint32_t want = 0;
      if (x == 1 && y == 1) want = rgba(255, 0, 0, 255);
      if (x == 1 && y == 2) want = rgba(0, 0, 255, 255);
      if (x == 2 && y == 2) want = rgba(255, 255, 255, 255);
      EXPECT_EQ(img->pixel(x, y), want) << x << "," << y;
    }
  }
}

TEST(GifDecode, InterlacedRowsAndLocalPalette) {
  GifDesc desc;
  desc.screen_width = 2;
  desc.screen_height = 10;
  desc.global_palette = kPalette;
  GifFrame f;
  f.width = 2;
  f.height = 10;
  f.interlaced = true;
  // Index y % 4 gives grey 10 * (y % 4) from the local palette, a value the global palette lacks.
  // The repeating row pattern shows whether the interlaced rows went back to their places.
  f.local_palette = {0, 0, 0, 10, 10, 10, 20, 20, 20, 30, 30, 30};
  for (int y = 0; y < 10; ++y)
    f.indices.insert(f.indices.end(), 2, static_cast<std::uint8_t>(y % 4));
  desc.frames = {f};
  auto img = decode_gif(fixtures::write_gif(desc));
  ASSERT_TRUE(img) << error_of(img);
  for (std::uint32_t y = 0; y < 10; ++y) {
    const std::uint8_t v = static_cast<std::uint8_t>((y % 4) * 10);
    EXPECT_EQ(img->pixel(1, y), rgba(v, v, v, 255)) << y;
  }
}

TEST(GifDecode, RefusesOversizedAndBrokenFiles) {
  GifDesc desc;
  desc.screen_width = 9000;
  desc.screen_height = 9000;
  desc.global_palette = kPalette;
  // The fields are left, top, width, height, interlaced, transparent index, indices and local
  // palette. The 9000x9000 screen alone is refused, though the frame is only 1x1.
  desc.frames = {GifFrame{0, 0, 1, 1, false, std::nullopt, {0}, {}}};
  EXPECT_EQ(error_of(decode_gif(fixtures::write_gif(desc))),
            "standard image decode error: image 9000x9000 exceeds safety limit");

  desc.screen_width = 2;
  desc.screen_height = 2;
  desc.frames = {GifFrame{0, 0, 2, 2, false, std::nullopt, {0, 1, 2, 3}, {}}};
  const Bytes good = fixtures::write_gif(desc);
  const Bytes cut(good.begin(), good.begin() + 20);
  auto img = decode_gif(cut);
  ASSERT_FALSE(img);
  EXPECT_EQ(img.error().detail.rfind("GIF: ", 0), 0u) << img.error().detail;

  desc.frames.clear();
  EXPECT_EQ(error_of(decode_gif(fixtures::write_gif(desc))),
            "standard image decode error: GIF: no image");
}

// --- dispatch ---

TEST(StandardImage, PicksTheDecoderByLeadingBytes) {
  struct Case {
    const char* name;
    Bytes file;
    StandardImageKind kind;
    std::uint32_t first_pixel;
    int tolerance;
  };
  const Case cases[] = {
      {"png", fixtures::write_png({1, 1, 6, 8, false, {1, 2, 3, 4}, {}, {}}),
       StandardImageKind::Png, rgba(1, 2, 3, 4), 0},
      {"jpeg", fixtures::write_jpeg({8, 8, 1, Bytes(64, 50), 90, false}), StandardImageKind::Jpeg,
       rgba(50, 50, 50, 255), 2},
      {"gif",
       fixtures::write_gif({1, 1, kPalette, {GifFrame{0, 0, 1, 1, false, std::nullopt, {1}, {}}}}),
       StandardImageKind::Gif, rgba(0, 255, 0, 255), 0},
      {"bmp", fixtures::write_bmp({1, 1, 24, 0, 40, {}, 0, {}, {0x010203}, 0}),
       StandardImageKind::Bmp, rgba(1, 2, 3, 255), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sniff_standard_image(c.file), c.kind) << c.name;
    auto img = decode_standard_image(c.file);
    ASSERT_TRUE(img) << c.name << ": " << error_of(img);
    ASSERT_FALSE(img->empty()) << c.name;
    // rgba puts red in the lowest byte, so lane n of the first pixel is byte n of the packed
    // value. JPEG gets a tolerance of 2 because it is lossy.
    for (int lane = 0; lane < 4; ++lane) {
      const int got = img->pixels[lane];
      const int want = static_cast<int>((c.first_pixel >> (8 * lane)) & 0xFF);
      EXPECT_LE(std::abs(got - want), c.tolerance) << c.name << " lane " << lane;
    }
  }
  // Empty input, three bytes, and GIF88a (which is neither GIF87a nor GIF89a) are all
  // unrecognised.
  for (const Bytes& junk : {Bytes{}, Bytes{1, 2, 3}, Bytes{'G', 'I', 'F', '8', '8', 'a'}}) {
    EXPECT_EQ(error_of(decode_standard_image(junk)),
              "standard image decode error: unrecognised image format");
  }
}

}  // namespace
}  // namespace quorel
