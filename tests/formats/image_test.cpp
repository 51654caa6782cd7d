/*
 * Tests decode_image, which picks a decoder from the input's first four bytes. AKB and RMT engine
 * images and PNG each decode to the same noise surface. An AKB+ image is composed over a base
 * image fetched through the PictureLookup callback. Short or unrecognised input falls through to
 * the standard decoder's ImageDecode error, and the last test pins the text of each FormatError
 * factory.
 */
#include "formats/image.h"

#include <gtest/gtest.h>

#include "fixtures/formats/engine_images.h"
#include "fixtures/formats/standard_images.h"
#include "fixtures/render/pictures.h"
#include "formats/format_error.h"

namespace quorel {
namespace {

// A lookup that finds nothing, for inputs that need no base image.
PictureLookup no_files() {
  return [](std::string_view) -> std::optional<Bytes> { return std::nullopt; };
}

TEST(DecodeImage, DispatchesByTheFirstFourBytes) {
  const Surface pic = fixtures::noise_surface(3, 2, -1, 5);

  fixtures::AkbDesc akb;
  akb.width = 3;
  akb.height = 2;
  akb.x1 = 3;
  akb.y1 = 2;
  akb.stored = fixtures::akb_stored_rows(pic.pixels, 3, 2, false);
  auto a = decode_image(fixtures::write_akb(akb), no_files());
  ASSERT_TRUE(a) << a.error().message();
  EXPECT_EQ(a->pixels, pic.pixels);
  EXPECT_EQ(a->origin_x, 0);

  // RMT keeps the origin from its description, so -7 and 9 come back as origin_x and origin_y.
  fixtures::RmtDesc rmt{-7, 9, -4, 11, fixtures::rmt_stored_rows(pic.pixels, 3, 2), std::nullopt};
  auto r = decode_image(fixtures::write_rmt(rmt), no_files());
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->pixels, pic.pixels);
  EXPECT_EQ(r->origin_x, -7);
  EXPECT_EQ(r->origin_y, 9);

  const Bytes rows(pic.pixels.begin(), pic.pixels.end());
  auto p = decode_image(fixtures::write_png({3, 2, 6, 8, false, rows, {}, {}}), no_files());
  ASSERT_TRUE(p) << p.error().message();
  EXPECT_EQ(p->pixels, pic.pixels);
}

TEST(DecodeImage, AkbPlusGoesThroughTheLookup) {
  const Surface base = fixtures::solid_surface(2, 1, rgba(1, 2, 3, 200));
  fixtures::AkbDesc plain;
  plain.width = 2;
  plain.height = 1;
  plain.x1 = 2;
  plain.y1 = 1;
  plain.stored = fixtures::akb_stored_rows(base.pixels, 2, 1, false);
  fixtures::AkbDesc plus = plain;
  plus.plus = true;
  // The base is named with a .png extension, but the lookup is asked for "bg.akb", so the decoder
  // swaps the extension before calling it.
  plus.base_name = {'b', 'g', '.', 'p', 'n', 'g'};
  // The one-pixel delta replaces the colour at x 0 but keeps the base's alpha of 200. x 1 shows
  // the base unchanged.
  const Surface delta = fixtures::solid_surface(1, 1, rgba(9, 9, 9, 9));
  plus.x1 = 1;
  plus.stored = fixtures::akb_stored_rows(delta.pixels, 1, 1, false);
  std::string asked;
  const PictureLookup lookup = [&](std::string_view name) -> std::optional<Bytes> {
    asked = name;
    return fixtures::write_akb(plain);
  };
  auto img = decode_image(fixtures::write_akb(plus), lookup);
  ASSERT_TRUE(img) << img.error().message();
  EXPECT_EQ(asked, "bg.akb");
  EXPECT_EQ(img->pixel(0, 0), rgba(9, 9, 9, 200));
  EXPECT_EQ(img->pixel(1, 0), rgba(1, 2, 3, 200));

  // Without a base file the decode fails with missing_akb_base, which names the rewritten file
  // name.
  auto missing = decode_image(fixtures::write_akb(plus), no_files());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), FormatError::missing_akb_base("bg.akb"));
}

TEST(DecodeImage, ShortOrUnknownInputGoesToTheStandardDecoder) {
  // Empty input, three-byte prefixes and an unknown four-byte prefix are not engine images. Each
  // reaches the standard decoder and fails with the ImageDecode kind.
  for (const Bytes& b :
       {Bytes{}, Bytes{'A', 'K', 'B'}, Bytes{'R', 'M', 'T'}, Bytes{'A', 'K', 'B', '-', 0}}) {
    auto img = decode_image(b, no_files());
    ASSERT_FALSE(img);
    EXPECT_EQ(img.error().kind, FormatError::Kind::ImageDecode);
  }
}

TEST(FormatError, FixedTexts) {
  struct Case {
    FormatError error;
    const char* text;
  };
  const Case cases[] = {
      {FormatError::archive("LZSS decompression error: x"),
       "archive/LZSS error: LZSS decompression error: x"},
      {FormatError::io("disk"), "I/O error: disk"},
      {FormatError::invalid_format("bad"), "invalid format: bad"},
      {FormatError::unsupported_variant("v9"), "unsupported format variant: v9"},
      {FormatError::image_decode("PNG: oops"), "standard image decode error: PNG: oops"},
      {FormatError::missing_akb_base("bg.akb"), "missing AKB+ base image 'bg.akb'"},
      {FormatError::akb_recursion(16), "AKB+ base image recursion depth exceeded (16)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

}  // namespace
}  // namespace quorel
