// GIF through giflib: the records are walked up to the first image, so later
// frames are never decoded or held.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "common/format.h"
#include "formats/image_limits.h"
#include "formats/standard_image.h"

namespace quorel {
namespace {

// The read cursor giflib pulls from through gif_read_bytes; pos only grows and never passes
// data.size().
struct GifSource {
  ByteView data;
  std::size_t pos = 0;
};

// Copies at most n bytes, fewer near the end of the data, and returns how many it copied; a zero
// or negative n copies nothing.
int gif_read_bytes(GifFileType* gif, GifByteType* out, int n) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  const std::size_t want = n > 0 ? static_cast<std::size_t>(n) : 0;
  const std::size_t count = std::min(want, src->data.size() - src->pos);
  std::memcpy(out, src->data.data() + src->pos, count);
  src->pos += count;
  return static_cast<int>(count);
}

// GifErrorString can give null for a code it has no text for, so a fixed text is used then.
FormatError gif_error(int code) {
  const char* text = GifErrorString(code);
  return FormatError::image_decode(std::string("GIF: ") + (text ? text : "decode failed"));
}

// Closes the giflib handle on every return path of decode_gif; a null handle from a failed open is
// skipped.
struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int ignored = 0;
    if (gif) DGifCloseFile(gif, &ignored);
  }
};

// index is stored whether or not the flag bit is on, but the decoder uses it only when set is
// true.
struct Transparency {
  bool set = false;
  int index = -1;
};

// Reads one extension; a graphic control block sets the transparent index of
// the image that follows.
bool read_extension(GifFileType* gif, Transparency& transparency) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
  // block[0] is the sub-block length, so at least 4 bytes keeps block[4], the transparent index,
  // in range; bit 0 of block[1] is the transparency flag.
  if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
    transparency.set = (block[1] & 0x01) != 0;
    transparency.index = block[4];
  }
  // The remaining sub-blocks are read to the end (block becomes null) so the next read starts at
  // the next record.
  while (block) {
    if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
  }
  return true;
}

Result<Surface, FormatError> decode_first_image(GifFileType* gif, const Transparency& tr) {
  const GifImageDesc& desc = gif->Image;
  // A local colour table takes priority over the global one.
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!map) return Err(FormatError::image_decode("GIF: no colour table"));
  if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0) {
    return Err(FormatError::image_decode("GIF: invalid image rectangle"));
  }
  const std::size_t w = static_cast<std::size_t>(desc.Width);
  const std::size_t h = static_cast<std::size_t>(desc.Height);
  QUOREL_TRY_VOID(check_image_size(w, h));
  // The frame's rows are gathered first, growing only as the data really
  // decodes, so a short file that claims a large picture costs no canvas.
  std::vector<GifPixelType> rows;
  for (std::size_t i = 0; i < h; ++i) {
    rows.resize(rows.size() + w);
    // Lines are stored in the order giflib returns them, which for an interlaced frame is pass
    // order, not picture order.
    if (DGifGetLine(gif, rows.data() + i * w, desc.Width) != GIF_OK) {
      return Err(gif_error(gif->Error));
    }
  }

  // The logical screen is the canvas; a file that leaves it at 0 gets the
  // frame's own extent.
  std::uint64_t cw = static_cast<std::uint64_t>(gif->SWidth);
  std::uint64_t ch = static_cast<std::uint64_t>(gif->SHeight);
  if (cw == 0 || ch == 0) {
    cw = static_cast<std::uint64_t>(desc.Left) + w;
    ch = static_cast<std::uint64_t>(desc.Top) + h;
  }
  // Checked again because the screen, or Left plus width, can be larger than the frame itself.
  QUOREL_TRY_VOID(check_image_size(cw, ch));
  Surface canvas(static_cast<std::uint32_t>(cw), static_cast<std::uint32_t>(ch));

  // Interlaced rows arrived in four passes.
  static constexpr std::size_t kStart[4] = {0, 4, 2, 1};
  static constexpr std::size_t kStep[4] = {8, 8, 4, 2};
  // With interlacing and h = 10, pass 0 places rows 0 and 8, pass 1 row 4, pass 2 rows 2 and 6,
  // pass 3 rows 1, 3, 5, 7 and 9, so arrived walks 0 to 9 in step with the stored lines.
  const int passes = desc.Interlace ? 4 : 1;
  std::size_t arrived = 0;
  for (int pass = 0; pass < passes; ++pass) {
    const std::size_t first = desc.Interlace ? kStart[pass] : 0;
    const std::size_t step = desc.Interlace ? kStep[pass] : 1;
    for (std::size_t y = first; y < h; y += step, ++arrived) {
      const GifPixelType* line = rows.data() + arrived * w;
      const std::uint64_t cy = static_cast<std::uint64_t>(desc.Top) + y;
      // Rows and columns past the canvas are clipped rather than written.
      if (cy >= ch) continue;
      std::uint8_t* row = canvas.pixels.data() + cy * cw * 4;
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint64_t cx = static_cast<std::uint64_t>(desc.Left) + x;
        if (cx >= cw) break;
        const int index = line[x];
        // A transparent index leaves the canvas pixel untouched.
        if (tr.set && index == tr.index) continue;
        std::uint8_t* p = row + cx * 4;
        // An index past the colour table's count becomes opaque black.
        if (index < map->ColorCount) {
          const GifColorType& c = map->Colors[index];
          p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue;
        } else {
          p[0] = p[1] = p[2] = 0;
        }
        p[3] = 255;
      }
    }
  }
  return canvas;
}

}  // namespace

Result<Surface, FormatError> decode_gif(ByteView bytes) {
  GifSource src{bytes, 0};
  int error = 0;
  GifCloser closer{DGifOpen(&src, gif_read_bytes, &error)};
  GifFileType* gif = closer.gif;
  if (!gif) return Err(gif_error(error));
  // The screen size is refused before any record is read.
  QUOREL_TRY_VOID(check_image_size(static_cast<std::uint64_t>(std::max(gif->SWidth, 0)),
                                   static_cast<std::uint64_t>(std::max(gif->SHeight, 0))));
  Transparency transparency;
  // Extensions before the first image only gather transparency; the first image descriptor decodes
  // and returns, and reaching the end with no image is an error.
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return Err(gif_error(gif->Error));
    switch (type) {
      case EXTENSION_RECORD_TYPE:
        if (!read_extension(gif, transparency)) return Err(gif_error(gif->Error));
        break;
      case IMAGE_DESC_RECORD_TYPE:
        if (DGifGetImageDesc(gif) != GIF_OK) return Err(gif_error(gif->Error));
        return decode_first_image(gif, transparency);
      case TERMINATE_RECORD_TYPE:
        return Err(FormatError::image_decode("GIF: no image"));
      default:
        return Err(FormatError::image_decode("GIF: unknown record"));
    }
  }
}

}  // namespace quorel
