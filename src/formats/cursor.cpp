// Icon directories, their images and animated cursors. Cursor bitmaps follow
// the rules of the system's cursor code rather than of BMP files: the header
// height counts the AND mask, 16-bit pixels are always 5-5-5, 32-bit pixels
// always B, G, R, A, and the directory's sizes stand in for missing ones.
#include "formats/cursor.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>

#include "common/byte_reader.h"
#include "formats/dib.h"
#include "formats/standard_image.h"

namespace quorel {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Only the eight signature bytes are compared; anything that starts with them takes the PNG path,
// and decode_png_cursor rejects the rest if it is not a usable PNG.
bool starts_with_png(ByteView b) {
  return b.size() >= kPngSignature.size() &&
         std::equal(kPngSignature.begin(), kPngSignature.end(), b.begin());
}

// Inclusive range 1 to kMaxCursorSide; zero fails, so this also rejects empty pictures and keeps
// clamp_hotspot's size - 1 from wrapping.
bool side_ok(std::uint64_t v) { return v >= 1 && v <= kMaxCursorSide; }

// The id literal carries a terminating NUL, so only its first four characters are compared; a tag
// running past the data end simply does not match.
bool has_id(ByteView b, std::size_t at, const char (&id)[5]) {
  return b.size() >= at + 4 && b[at] == id[0] && b[at + 1] == id[1] && b[at + 2] == id[2] &&
         b[at + 3] == id[3];
}

// Needs size >= 1, which side_ok guarantees for every decoded picture; for example, a hot spot at
// x = 40 on a 32-wide picture becomes 31.
std::uint32_t clamp_hotspot(std::uint32_t v, std::uint32_t size) { return std::min(v, size - 1); }

std::optional<CursorImage> decode_png_cursor(ByteView image) {
  // The picture's size is in the IHDR chunk right after the signature: refuse
  // anything larger than a cursor before the decoder allocates for it.
  if (image.size() < 24 || !has_id(image, 12, "IHDR")) return std::nullopt;
  // IHDR's width and height are big-endian at offsets 16 and 20: the 8-byte signature, then the
  // chunk's 4-byte length and 4-byte type.
  if (!side_ok(read_u32be(image, 16)) || !side_ok(read_u32be(image, 20))) return std::nullopt;
  auto decoded = decode_png(image);
  // The decoded size is checked again, because the pixels and size that are kept come from the
  // decoder, not from the IHDR fields.
  if (!decoded || !side_ok(decoded->width) || !side_ok(decoded->height)) return std::nullopt;
  CursorImage out;
  out.width = decoded->width;
  out.height = decoded->height;
  out.pixels.assign(decoded->pixels.begin(), decoded->pixels.end());
  return out;
}

// Positions are byte offsets into the image data. The colour table starts at table_start, pixel
// rows at bits_start, and the AND mask follows the last colour row. Both row sizes are padded to 4
// bytes.
struct BitmapLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool top_down = false;
  std::uint16_t bpp = 0;
  std::uint64_t table_start = 0;
  std::uint64_t table_entries = 0;
  std::uint64_t bits_start = 0;
  std::uint64_t row_size = 0;
  std::uint64_t mask_row_size = 0;
  bool has_mask = false;
};

std::optional<BitmapLayout> read_bitmap_layout(ByteView image, std::uint32_t width_hint,
                                               std::uint32_t height_hint) {
  if (image.size() < 4) return std::nullopt;
  // Requiring header_size >= 40 and <= the data size also puts every fixed-offset read below (up
  // to offset 35) inside the data.
  const std::uint64_t header_size = read_u32le(image, 0);
  if (header_size < 40 || header_size > image.size()) return std::nullopt;
  const std::uint32_t compression = read_u32le(image, 16);
  // Only uncompressed (0) and bit-field (3) bitmaps are read; any other compression rejects the
  // image.
  if (compression != 0 && compression != 3) return std::nullopt;

  BitmapLayout l;
  const std::int64_t header_width = read_i32le(image, 4);
  const std::int64_t header_height = read_i32le(image, 8);
  const std::int64_t abs_height = header_height < 0 ? -header_height : header_height;
  const std::uint64_t width =
      header_width > 0 ? static_cast<std::uint64_t>(header_width) : width_hint;
  std::uint64_t height = height_hint;
  // The header height covers the colour rows and the mask rows, so it is halved: 64 gives 32. A
  // height of 0 or ±1 falls back to the directory's height, just as a width of 0 or less falls
  // back to its width.
  if (abs_height >= 2) {
    height = static_cast<std::uint64_t>(abs_height) / 2;
  } else if (height_hint == 0) {
    return std::nullopt;
  }
  if (!side_ok(width) || !side_ok(height)) return std::nullopt;
  l.width = static_cast<std::uint32_t>(width);
  l.height = static_cast<std::uint32_t>(height);
  l.top_down = header_height < 0;
  l.bpp = read_u16le(image, 14);

  // A plain header with bit fields is followed by the three colour masks.
  l.table_start = header_size == 40 && compression == 3 ? 52 : header_size;
  if (l.bpp <= 8) {
    const std::uint32_t used = read_u32le(image, 32);
    // A colour count of 0 means the full 2^bpp table; a stored count is capped at 256. For 1 bit
    // with count 0 that gives 2 entries, 8 bytes.
    l.table_entries = used == 0 ? (std::uint64_t{1} << l.bpp) : std::min<std::uint32_t>(used, 256);
    l.bits_start = l.table_start + 4 * l.table_entries;
    if (l.bits_start > image.size()) return std::nullopt;
  } else {
    l.bits_start = l.table_start;
    if (l.bits_start > image.size()) return std::nullopt;
  }
  // Rows are padded to whole 32-bit words: 24 bpp at width 32 gives (768 + 31) / 32 * 4 = 96
  // bytes; 1 bpp at width 20 gives 4 bytes.
  l.row_size = (std::uint64_t{l.bpp} * l.width + 31) / 32 * 4;
  const std::uint64_t available = image.size() - l.bits_start;
  if (l.row_size * l.height > available) return std::nullopt;
  l.mask_row_size = (std::uint64_t{l.width} + 31) / 32 * 4;
  // The mask is used only if all its rows fit after the colour rows. The subtraction cannot wrap,
  // because the check above has already passed.
  l.has_mask = l.mask_row_size * l.height <= available - l.row_size * l.height;

  switch (l.bpp) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      return l;
    default:
      return std::nullopt;
  }
}

// `out` must hold width * height * 4 bytes, rows top first in R, G, B, A order.
void decode_bitmap_rows(const BitmapLayout& l, ByteView image, std::uint8_t* out) {
  DibRowFormat rows;
  rows.width = l.width;
  rows.height = l.height;
  rows.top_down = l.top_down;
  rows.bpp = l.bpp;
  rows.masks = {0x7C00, 0x03E0, 0x001F, 0};  // 16 bits: always 5-5-5, widened by a shift
  rows.widen_by_shift = true;
  rows.bgra32 = true;
  rows.alpha_channel = l.bpp == 32;  // made opaque below unless some alpha byte is set
  const std::uint8_t* bits = image.data() + l.bits_start;
  dib_rows_to_rgba(rows, image.subspan(static_cast<std::size_t>(l.table_start)), l.table_entries,
                   bits, l.row_size, out);

  const std::size_t n = static_cast<std::size_t>(l.width) * l.height * 4;
  bool carries_alpha = false;
  if (l.bpp == 32) {
    // A 32-bit image whose alpha bytes are all zero is treated as having no alpha. It becomes
    // opaque, and the AND mask then decides transparency.
    for (std::size_t i = 3; i < n && !carries_alpha; i += 4) carries_alpha = out[i] != 0;
    if (!carries_alpha) {
      for (std::size_t i = 3; i < n; i += 4) out[i] = 255;
    }
  }
  if (!l.has_mask || carries_alpha) return;

  // A set mask bit shows the screen through, or inverts it where the colour
  // is not black; an inverted pixel is shown as plain white.
  const std::uint8_t* mask = bits + l.row_size * l.height;
  for (std::uint32_t y = 0; y < l.height; ++y) {
    // Bottom-up bitmaps store the last screen row first, so screen row y reads stored row height -
    // 1 - y.
    const std::uint64_t stored = l.top_down ? y : l.height - 1 - y;
    const std::uint8_t* mask_row = mask + stored * l.mask_row_size;
    std::uint8_t* dst = out + static_cast<std::size_t>(y) * l.width * 4;
    for (std::uint32_t x = 0; x < l.width; ++x, dst += 4) {
      // Mask bits run from the most significant bit first: x = 10 reads byte 1, shift 5.
      if (((mask_row[x / 8] >> (7 - x % 8)) & 1) != 0) {
        const bool lit = dst[0] != 0 || dst[1] != 0 || dst[2] != 0;
        const std::uint8_t v = lit ? 255 : 0;
        // A black pixel under a set mask bit becomes fully transparent (all four bytes 0); any
        // other colour becomes opaque white.
        dst[0] = dst[1] = dst[2] = dst[3] = v;
      }
    }
  }
}

// Rates are in 1/60 s ticks. Rate 6 gives (6000 + 28) / 60 = 100 ms, and rate 0 gives a fixed 17
// ms. Clamping to 3600 ticks keeps the product within 32 bits and caps the delay at 60000 ms.
std::uint32_t rate_to_delay_ms(std::uint32_t rate) {
  if (rate == 0) return 17;
  return (std::min<std::uint32_t>(rate, 3600) * 1000 + 28) / 60;
}

// One RIFF chunk inside [begin, end): its id position and clamped data.
struct Chunk {
  // `header` is the offset of the four-byte id. `next` is where the following chunk's header would
  // start, past any pad byte.
  std::size_t header = 0;
  std::size_t data_begin = 0;
  std::size_t data_end = 0;
  std::size_t next = 0;
};

// The chunk whose header starts at `pos`, when its data start lies inside.
std::optional<Chunk> chunk_at(ByteView b, std::size_t pos, std::size_t end) {
  if (pos > end || end - pos < 8) return std::nullopt;
  Chunk c;
  c.header = pos;
  c.data_begin = pos + 8;
  const std::uint64_t size = read_u32le(b, pos + 4);
  // A declared size that runs past `end` is cut back to it, so a truncated chunk keeps the data it
  // has.
  c.data_end = static_cast<std::size_t>(std::min<std::uint64_t>(c.data_begin + size, end));
  // An odd declared size is followed by a pad byte. `next` can then lie past `end`, and the next
  // chunk_at call returns nothing.
  c.next = c.data_end + (size % 2 == 1 ? 1 : 0);
  return c;
}

// Appends whole 32-bit values of a chunk, at most 1024 bytes of them.
void append_u32_list(ByteView b, const Chunk& c, std::vector<std::uint32_t>& out) {
  // Only whole values are read, at most 256 of them: 10 data bytes give 2 values.
  const std::size_t bytes = std::min<std::size_t>((c.data_end - c.data_begin) / 4 * 4, 1024);
  for (std::size_t at = c.data_begin; at < c.data_begin + bytes; at += 4) {
    out.push_back(read_u32le(b, at));
  }
}

void collect_frames(ByteView b, const Chunk& list, std::vector<CursorImage>& frames) {
  // The first four data bytes of the list are its type ("fram"), so sub-chunks start after them.
  std::size_t pos = list.data_begin + 4;
  while (frames.size() < kMaxAniFrames) {
    const auto sub = chunk_at(b, pos, list.data_end);
    if (!sub) break;
    if (has_id(b, sub->header, "icon")) {
      const ByteView icon = b.subspan(sub->data_begin, sub->data_end - sub->data_begin);
      // An icon sub-chunk that fails to parse adds no frame, so later frames move down one index.
      if (auto picture = parse_ico_cur(icon)) frames.push_back(std::move(*picture));
    }
    pos = sub->next;
  }
}

}  // namespace

// Sums points for size band, points for depth, and the width capped at 64. For example, 32x32 at
// 32 bits scores 400 + 1000 + 32 = 1432, and 48x48 at 8 bits scores 400 + 600 + 48 = 1048. Depth 0
// (unknown) earns 500.
std::int64_t cursor_entry_score(std::uint32_t width, std::uint32_t height,
                                std::uint32_t bits_per_pixel) {
  if (!side_ok(width) || !side_ok(height)) return std::numeric_limits<std::int64_t>::min();
  const std::uint32_t m = std::max(width, height);
  std::int64_t size_points = 100;
  if (m >= 32 && m <= 64) {
    size_points = 400;
  } else if (m >= 24 && m <= 31) {
    size_points = 300;
  } else if (m >= 65 && m <= 128) {
    size_points = 250;
  } else if (m >= 16 && m <= 23) {
    size_points = 200;
  }
  std::int64_t depth_points = 300;
  switch (bits_per_pixel) {
    case 0:
      depth_points = 500;
      break;
    case 1:
      depth_points = 200;
      break;
    case 4:
      depth_points = 400;
      break;
    case 8:
      depth_points = 600;
      break;
    case 24:
      depth_points = 800;
      break;
    case 32:
      depth_points = 1000;
      break;
    default:
      break;
  }
  return size_points + depth_points + std::min<std::uint32_t>(width, 64);
}

std::optional<CursorImage> decode_icon_image(ByteView image, std::uint32_t width_hint,
                                             std::uint32_t height_hint, std::uint32_t hotspot_x,
                                             std::uint32_t hotspot_y) {
  std::optional<CursorImage> out;
  try {
    // PNG is recognised by its signature; anything else is read as a headerless bitmap, using the
    // directory sizes as hints.
    if (starts_with_png(image)) {
      out = decode_png_cursor(image);
    } else if (const auto layout = read_bitmap_layout(image, width_hint, height_hint)) {
      CursorImage picture;
      picture.width = layout->width;
      picture.height = layout->height;
      picture.pixels.resize(std::size_t{layout->width} * layout->height * 4);
      decode_bitmap_rows(*layout, image, picture.pixels.data());
      out = std::move(picture);
    }
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (!out) return std::nullopt;
  out->hotspot_x = clamp_hotspot(hotspot_x, out->width);
  out->hotspot_y = clamp_hotspot(hotspot_y, out->height);
  // A still image carries no delay; parse_ani sets one for each animation step.
  out->delay_ms = 0;
  return out;
}

std::optional<CursorImage> parse_ico_cur(ByteView bytes) {
  if (bytes.size() < 6) return std::nullopt;
  const std::uint16_t reserved = read_u16le(bytes, 0);
  const std::uint16_t type = read_u16le(bytes, 2);
  const std::uint16_t count = read_u16le(bytes, 4);
  // Type 1 is an icon directory and type 2 a cursor directory; an empty directory is refused.
  if (reserved != 0 || (type != 1 && type != 2) || count == 0) return std::nullopt;

  std::optional<CursorImage> best;
  std::int64_t best_score = 0;
  const std::size_t entries = std::min<std::size_t>(count, kMaxIconDirEntries);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t at = 6 + 16 * i;
    if (at + 16 > bytes.size()) break;
    // A stored size of 0 stands for 256.
    const std::uint32_t width = bytes[at] == 0 ? 256 : bytes[at];
    const std::uint32_t height = bytes[at + 1] == 0 ? 256 : bytes[at + 1];
    const std::uint16_t field4 = read_u16le(bytes, at + 4);
    const std::uint16_t field6 = read_u16le(bytes, at + 6);
    const std::uint64_t size = read_u32le(bytes, at + 8);
    const std::uint64_t offset = read_u32le(bytes, at + 12);
    // Both values come from 32-bit fields, so their 64-bit sum cannot wrap; an entry whose data
    // runs past the end is skipped, not fatal.
    if (offset + size > bytes.size()) continue;
    const ByteView image =
        bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));

    const bool is_cursor = type == 2;
    auto picture =
        decode_icon_image(image, width, height, is_cursor ? field4 : 0u, is_cursor ? field6 : 0u);
    if (!picture) continue;

    // In a cursor directory the depth field holds the hot spot: the image's
    // own header is what tells the depth.
    std::uint32_t bpp = is_cursor ? 0 : field6;
    if (starts_with_png(image)) {
      bpp = 32;
    } else if (image.size() >= 16) {
      // Offset 14 of a bitmap header is its bit depth; only a non-PNG image shorter than 16 bytes
      // keeps the directory value.
      bpp = read_u16le(image, 14);
    }
    const std::int64_t score = cursor_entry_score(picture->width, picture->height, bpp);
    // The strict comparison keeps the earliest entry on a tie; best_score's starting value never
    // matters, because the first decoded entry always wins through !best.
    if (!best || score > best_score) {
      best = std::move(picture);
      best_score = score;
    }
  }
  return best;
}

std::optional<std::vector<CursorImage>> parse_ani(ByteView bytes) {
  if (bytes.size() < 12 || !has_id(bytes, 0, "RIFF") || !has_id(bytes, 8, "ACON")) {
    return std::nullopt;
  }
  // The RIFF size counts everything after its first 8 bytes, and the result is clamped to the
  // buffer.
  const std::size_t end = static_cast<std::size_t>(
      std::min<std::uint64_t>(bytes.size(), std::uint64_t{read_u32le(bytes, 4)} + 8));

  std::vector<CursorImage> frames;
  std::vector<std::uint32_t> rates;
  std::vector<std::uint32_t> sequence;
  // 6 ticks is 100 ms, used when there is no anih chunk or its rate is zero.
  std::uint32_t default_rate = 6;
  try {
    std::size_t pos = 12;
    while (const auto c = chunk_at(bytes, pos, end)) {
      const std::size_t length = c->data_end - c->data_begin;
      if (has_id(bytes, c->header, "LIST")) {
        if (length >= 12 && has_id(bytes, c->data_begin, "fram")) collect_frames(bytes, *c, frames);
      } else if (has_id(bytes, c->header, "anih")) {
        if (length >= 36) {
          // Offset 28 of the anih data is its default rate field.
          const std::uint32_t rate = read_u32le(bytes, c->data_begin + 28);
          if (rate != 0) default_rate = rate;
        }
      } else if (has_id(bytes, c->header, "rate")) {
        append_u32_list(bytes, *c, rates);
      } else if (has_id(bytes, c->header, "seq ")) {
        append_u32_list(bytes, *c, sequence);
      }
      pos = c->next;
    }
    if (frames.empty()) return std::nullopt;

    const auto rate_of = [&](std::size_t step) {
      return step < rates.size() ? rates[step] : default_rate;
    };
    std::vector<CursorImage> steps;
    // Each step copies the frame it names; a rate is looked up by the step's position in the
    // sequence, even when earlier entries were skipped as out of range.
    if (!sequence.empty()) {
      for (std::size_t i = 0; i < kMaxAniSteps && i < sequence.size(); ++i) {
        if (sequence[i] >= frames.size()) continue;
        steps.push_back(frames[sequence[i]]);
        steps.back().delay_ms = rate_to_delay_ms(rate_of(i));
      }
    } else {
      for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i].delay_ms = rate_to_delay_ms(rate_of(i));
      }
      steps = std::move(frames);
    }
    // A sequence whose entries all name missing frames yields nothing, not an empty animation.
    if (steps.empty()) return std::nullopt;
    return steps;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<std::vector<CursorImage>> parse_cursor_file(ByteView bytes) {
  // Only RIFF data of form ACON goes to the animation reader; anything else must be an icon or
  // cursor directory, returned as a single frame with delay 0.
  if (bytes.size() >= 12 && has_id(bytes, 0, "RIFF") && has_id(bytes, 8, "ACON")) {
    return parse_ani(bytes);
  }
  auto picture = parse_ico_cur(bytes);
  if (!picture) return std::nullopt;
  std::vector<CursorImage> frames;
  frames.push_back(std::move(*picture));
  return frames;
}

}  // namespace quorel
