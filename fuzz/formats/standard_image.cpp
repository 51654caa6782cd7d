// PNG, JPEG, GIF and BMP through the sniffing entry point.
#include "formats/standard_image.h"

#include <cstddef>
#include <cstdint>

namespace {

using quorel::ByteView;

std::uint64_t be16(ByteView b, std::size_t at) { return (b[at] << 8) | b[at + 1]; }
std::uint64_t be32(ByteView b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
std::uint64_t le16(ByteView b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint64_t le32(ByteView b, std::size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

// A GIF's first frame's far corner: a file that leaves a side of its logical
// screen at 0 gets a canvas of the frame's own extent.
std::uint64_t gif_frame_extent(ByteView b) {
  std::size_t i = 13;
  if ((b[10] & 0x80) != 0) i += std::size_t{3} << ((b[10] & 7) + 1);
  while (i < b.size()) {
    if (b[i] == 0x2C) {
      if (i + 9 > b.size()) return 0;
      return (le16(b, i + 1) + le16(b, i + 5)) * (le16(b, i + 3) + le16(b, i + 7));
    }
    if (b[i] != 0x21) return 0;
    // An extension: its label, then blocks of a length byte and that many
    // bytes, up to an empty one.
    i += 2;
    while (i < b.size() && b[i] != 0) i += 1 + std::size_t{b[i]};
    ++i;
  }
  return 0;
}

// The pixel count a file's header declares, where it is easy to find.
// Pictures near the 64 Mi pixel limit are valid but take seconds each under
// the sanitizers (progressive JPEGs once per scan); the unit tests cover the
// limit, the fuzzer keeps to smaller pictures.
std::uint64_t declared_pixels(ByteView b) {
  using quorel::StandardImageKind;
  switch (quorel::sniff_standard_image(b)) {
    case StandardImageKind::Png:
      return b.size() >= 24 ? be32(b, 16) * be32(b, 20) : 0;
    case StandardImageKind::Gif: {
      if (b.size() < 13) return 0;
      const std::uint64_t screen = le16(b, 6) * le16(b, 8);
      return screen != 0 ? screen : gif_frame_extent(b);
    }
    case StandardImageKind::Bmp: {
      if (b.size() < 26) return 0;
      const auto h = static_cast<std::int32_t>(le32(b, 22));
      return le32(b, 18) * static_cast<std::uint64_t>(h < 0 ? -static_cast<std::int64_t>(h) : h);
    }
    case StandardImageKind::Jpeg:
      for (std::size_t i = 2; i + 9 <= b.size() && b[i] == 0xFF;) {
        const std::uint8_t m = b[i + 1];
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
          return be16(b, i + 5) * be16(b, i + 7);
        }
        i += 2 + be16(b, i + 2);
      }
      return 0;
    case StandardImageKind::Unknown:
      break;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView bytes(data, size);
  if (declared_pixels(bytes) > (1u << 22)) return 0;
  (void)quorel::decode_standard_image(bytes);
  return 0;
}
