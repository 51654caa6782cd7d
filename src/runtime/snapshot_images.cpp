/*
 * Turns surfaces into base64 PNG text for snapshots and back. Encoding refuses empty surfaces and
 * encoder failure. Decoding first rebuilds the bytes, then checks the PNG header's size and colour
 * type, so an oversized or grey picture is refused before any pixel is decoded. Last, it clears
 * the surface's origin.
 */
#include "runtime/snapshot_images.h"

#include <algorithm>

#include "common/base64.h"
#include "formats/png_encode.h"
#include "formats/standard_image.h"

namespace quorel {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kIhdrEnd = 33;  // signature, chunk length and type, 13 data bytes, CRC
constexpr std::uint8_t kColourGrey = 0;
constexpr std::uint8_t kColourGreyAlpha = 4;

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

// The header's promises, checked before any pixel is decoded.
bool header_acceptable(const Bytes& png) {
  // Anything shorter cannot hold the signature and a whole IHDR chunk, and the reads below would
  // run past the buffer.
  if (png.size() < kIhdrEnd) return false;
  if (!std::equal(std::begin(kPngSignature), std::end(kPngSignature), png.begin())) return false;
  if (be32(png.data() + 8) != 13 || std::string_view(reinterpret_cast<const char*>(&png[12]), 4) !=
                                        "IHDR") {
    return false;
  }
  const std::uint64_t width = be32(png.data() + 16);
  const std::uint64_t height = be32(png.data() + 20);
  // Colour type is the byte after bit depth in the IHDR data, which spans bytes 16 to 28.
  const std::uint8_t colour = png[25];
  if (colour == kColourGrey || colour == kColourGreyAlpha) return false;
  // The limit is in RGBA bytes: 4096 by 4096 gives exactly 67108864 and passes, while 4097 by 4096
  // fails. The 64-bit operands keep the product from wrapping.
  return width * height * 4 <= kSnapshotImageDecodeLimit;
}

}  // namespace

std::optional<std::string> encode_png_b64(const Surface& surface) {
  if (surface.empty()) return std::nullopt;
  auto png = encode_png(surface, PngCompression::Fastest);
  if (!png) return std::nullopt;
  return base64_encode(*png);
}

std::optional<Surface> decode_png_b64(std::string_view text) {
  auto png = base64_decode_lenient(text);
  if (!png || !header_acceptable(*png)) return std::nullopt;
  auto decoded = decode_png(*png);
  if (!decoded) return std::nullopt;
  Surface surface = std::move(decoded).value();
  // Origins are zeroed whatever the decoder set.
  surface.origin_x = 0;
  surface.origin_y = 0;
  return surface;
}

}  // namespace quorel
