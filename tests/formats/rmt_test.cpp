/*
 * Builds RMT files with the write_rmt fixture and checks how decode_rmt and parse_rmt_header treat
 * them. It covers the order of the pixel prediction, a round trip, an empty rectangle, the
 * per-side size rule and the error texts for bad files.
 */
#include "formats/rmt.h"

#include <gtest/gtest.h>

#include "fixtures/formats/engine_images.h"
#include "fixtures/render/pictures.h"
#include "formats/image_test_support.h"

namespace quorel {
namespace {

using fixtures::RmtDesc;
using fixtures::write_rmt;

using test_support::bytes_of;

TEST(RmtDecode, PredictsBottomUpInStoredOrder) {
  RmtDesc s;
  s.x0 = 10;
  s.y0 = -3;
  s.x1 = 12;
  s.y1 = -1;
  // The same stored rows as the AKB example; the result differs because the
  // prediction starts at the bottom row.
  s.stored = bytes_of({1, 2, 3, 255, 1, 1, 1, 0, 10, 20, 30, 255, 5, 5, 5, 0});
  auto img = decode_rmt(write_rmt(s));
  ASSERT_TRUE(img) << img.error().message();
  EXPECT_EQ(img->surface.width, 2u);
  EXPECT_EQ(img->surface.height, 2u);
  EXPECT_EQ(img->surface.origin_x, 10);
  EXPECT_EQ(img->surface.origin_y, -3);
  // Traced: the first stored row lands at the bottom, and its 1,2,3,255 comes out with the first
  // and third lanes swapped as 3,2,1,255. The top row's 10,20,30,255 adds to the pixel below it,
  // giving 11,22,33 with alpha 254 after wrapping, shown as 33,22,11,254.
  EXPECT_EQ(img->surface.pixels, bytes_of({33, 22, 11, 254, 9, 8, 7, 255,  //
                                           3, 2, 1, 255, 4, 3, 2, 255}));
  EXPECT_EQ(img->header, (RmtHeader{10, -3, 12, -1}));
}

TEST(RmtDecode, RoundTripsAPicture) {
  const Surface pic = fixtures::noise_surface(41, 17, -1, 3);
  RmtDesc s;
  s.x1 = 41;
  s.y1 = 17;
  s.stored = fixtures::rmt_stored_rows(pic.pixels, pic.width, pic.height);
  auto img = decode_rmt(write_rmt(s));
  ASSERT_TRUE(img) << img.error().message();
  EXPECT_EQ(img->surface.pixels, pic.pixels);
}

TEST(RmtDecode, EmptyRectangleKeepsItsOriginAndReadsNothing) {
  RmtDesc s;
  s.x0 = 4;
  s.y0 = 5;
  s.x1 = 4;
  s.y1 = 9;
  // The width is zero, so no packed data is given and none may be read.
  s.packed_override = Bytes{};
  auto img = decode_rmt(write_rmt(s));
  ASSERT_TRUE(img) << img.error().message();
  EXPECT_EQ(img->surface.width, 0u);
  EXPECT_EQ(img->surface.height, 4u);
  EXPECT_TRUE(img->surface.pixels.empty());
  EXPECT_EQ(img->surface.origin_x, 4);
  EXPECT_EQ(img->surface.origin_y, 5);
}

TEST(RmtHeader, SidesUpTo32768AreAccepted) {
  struct Case {
    std::int32_t x0, y0, x1, y1;
    bool ok;
  };
  // A side is x1 - x0 or y1 - y0; each must lie between 0 and 32768, so a reversed corner pair is
  // refused too.
  const Case cases[] = {
      {0, 0, 32768, 0, true},
      {0, 0, 32769, 0, false},
      {-16384, 0, 16384, 5, true},
      {0, 0, 0, 32769, false},
      {5, 0, 4, 1, false},
      {0, 7, 1, 6, false},
      {INT32_MIN, 0, INT32_MAX, 1, false},  // differences are taken in 64 bits
  };
  for (const Case& c : cases) {
    // Both the stored rows and the packed data are empty, because only the header is parsed.
    RmtDesc s{c.x0, c.y0, c.x1, c.y1, {}, Bytes{}};
    auto h = parse_rmt_header(write_rmt(s));
    EXPECT_EQ(h.ok(), c.ok) << c.x0 << " " << c.x1 << " " << c.y0 << " " << c.y1;
    if (!c.ok) {
      EXPECT_EQ(h.error().message(), "invalid format: invalid RMT rect: (" + std::to_string(c.x0) +
                                         ", " + std::to_string(c.y0) + ", " + std::to_string(c.x1) +
                                         ", " + std::to_string(c.y1) + ")");
    }
  }
}

TEST(RmtDecode, RefusesBadFilesWithTheirTexts) {
  // Each side passes the header rule, yet 32768x2049 is still refused once decoding starts.
  RmtDesc big{0, 0, 32768, 2049, {}, Bytes{}};
  // The header asks for 2x1 pixels, which is 8 bytes, but the overriding packed data decompresses
  // to only 3.
  RmtDesc short_payload{0, 0, 2, 1, bytes_of({1, 2, 3, 4, 5, 6, 7, 8}), bytes_of({0x0F, 1, 2, 3})};
  struct Case {
    const char* name;
    Bytes file;
    std::string text;
  };
  const Case cases[] = {
      {"tiny", bytes_of({'R', 'M', 'T', ' ', 0}),
       "invalid format: RMT buffer too small: 5 bytes (need >= 20)"},
      {"magic", Bytes(20, 'x'), "invalid format: invalid RMT magic: [120, 120, 120, 120]"},
      {"limit", write_rmt(big), "invalid format: RMT image 32768x2049 exceeds safety limit"},
      {"lzss", write_rmt(short_payload),
       "archive/LZSS error: LZSS decompression error: decompressed length mismatch: expected 8 "
       "bytes, got 3"},
  };
  for (const Case& c : cases) {
    auto img = decode_rmt(c.file);
    ASSERT_FALSE(img) << c.name;
    EXPECT_EQ(img.error().message(), c.text) << c.name;
  }
}

}  // namespace
}  // namespace quorel
