/*
 * Encodes fixture surfaces to PNG under both compression settings, checks a few IHDR bytes, and
 * decodes each result back to the same size and pixels. It then checks that empty or inconsistent
 * surfaces are refused with their error texts.
 */
#include "formats/png_encode.h"

#include <gtest/gtest.h>

#include "fixtures/render/pictures.h"
#include "formats/standard_image.h"

namespace quorel {
namespace {

TEST(PngEncode, RoundTripsThroughTheDecoder) {
  for (const PngCompression compression : {PngCompression::Default, PngCompression::Fastest}) {
    SCOPED_TRACE(static_cast<int>(compression));
    for (const Surface& pic :
         {fixtures::noise_surface(1, 1, -1, 1), fixtures::noise_surface(33, 7, -1, 2),
          fixtures::coordinate_surface(64, 48, 0), fixtures::solid_surface(300, 40, 0),
          fixtures::solid_surface(17, 300, 0x80FF4020)}) {
      auto png = encode_png(pic, compression);
      ASSERT_TRUE(png) << png.error().message();
      // 8-bit RGBA, not interlaced.
      ASSERT_GT(png->size(), 33u);
      // IHDR data starts at byte 16, after the signature and the chunk's length and type. So byte
      // 24 is the bit depth, 25 the colour type (6 is RGBA) and 28 the interlace method.
      EXPECT_EQ((*png)[24], 8);
      EXPECT_EQ((*png)[25], 6);
      EXPECT_EQ((*png)[28], 0);
      auto back = decode_png(*png);
      ASSERT_TRUE(back) << back.error().message();
      EXPECT_EQ(back->width, pic.width);
      EXPECT_EQ(back->height, pic.height);
      EXPECT_EQ(back->pixels, pic.pixels);
    }
  }
}

TEST(PngEncode, RefusesSurfacesItCannotWrite) {
  Surface empty;
  EXPECT_EQ(encode_png(empty).error().message(),
            "PNG encode error: cannot encode an empty 0x0 image");
  Surface wide(0, 5);
  EXPECT_EQ(encode_png(wide).error().kind, RenderError::Kind::PngEncode);
  Surface broken(2, 2);
  // A 2x2 RGBA surface needs 16 bytes, so three cannot match.
  broken.pixels.resize(3);
  EXPECT_EQ(encode_png(broken).error().message(),
            "PNG encode error: invalid 2x2 surface with 3 bytes");
}

}  // namespace
}  // namespace quorel
