// The decoders leave the pixel buffers they fill in full unset at first. Each
// random input here (whole, cut short or with bytes changed) is decoded with
// fresh buffers filled with zero and with two other patterns: any difference
// between the results is an unset byte that reached a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/overwrite_buffer.h"
#include "fixtures/formats/engine_images.h"
#include "fixtures/formats/standard_images.h"
#include "fixtures/render/pictures.h"
#include "formats/akb.h"
#include "formats/dib.h"
#include "formats/image.h"
#include "formats/rmt.h"
#include "formats/standard_image.h"

namespace quorel {
namespace {

// Zero is the reference fill. 0xA5 and 0x5A differ in every bit, so a byte left unset reads as the
// fill and differs between those two runs.
constexpr int kPatterns[] = {0x00, 0xA5, 0x5A};

// Defaults to 40 rounds; a set, non-empty QUOREL_UNSET_ROUNDS replaces it.
std::uint64_t rounds() {
  // More locally: QUOREL_UNSET_ROUNDS=2000.
  if (const char* v = std::getenv("QUOREL_UNSET_ROUNDS"); v && *v) {
    return std::strtoull(v, nullptr, 10);
  }
  return 40;
}

// Records what one decode gave: the error text, or the picture's size, origin and pixels. The
// defaulted == compares every field, so two failures match when their messages do.
struct Outcome {
  std::string error;
  std::uint32_t width = 0, height = 0;
  std::int32_t origin_x = 0, origin_y = 0;
  std::vector<std::uint8_t> pixels;
  bool operator==(const Outcome&) const = default;
};

// These overloads let outcome_of take decoders that return a Surface or an image holding one.
const Surface& surface_of(const Surface& s) { return s; }
const Surface& surface_of(const AkbImage& i) { return i.surface; }
const Surface& surface_of(const RmtImage& i) { return i.surface; }

template <class T>
Outcome outcome_of(const Result<T, FormatError>& r) {
  Outcome o;
  if (!r) {
    o.error = r.error().message();
    // On failure only the message is kept, leaving the size and pixels empty.
    return o;
  }
  const Surface& s = surface_of(*r);
  o.width = s.width;
  o.height = s.height;
  o.origin_x = s.origin_x;
  o.origin_y = s.origin_y;
  o.pixels.assign(s.pixels.begin(), s.pixels.end());
  return o;
}

using Rng = std::mt19937;

// Both bounds are inclusive.
int pick(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

Bytes random_bytes(Rng& rng, std::size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// The input as written, cut short, or with a few bytes changed.
Bytes damaged(Bytes file, Rng& rng) {
  // Cases 0 and 1 damage the file, while 2 and 3 leave it whole, so half of the inputs arrive as
  // written. A cut keeps between 0 and size - 1 bytes, so it always removes at least one. Up to
  // three bytes are overwritten, possibly at the same place or with the same value.
  switch (pick(rng, 0, 3)) {
    case 0:
      if (!file.empty())
        file.resize(static_cast<std::size_t>(pick(rng, 0, static_cast<int>(file.size()) - 1)));
      break;
    case 1:
      for (int i = 0; i < 3 && !file.empty(); ++i) {
        file[static_cast<std::size_t>(pick(rng, 0, static_cast<int>(file.size()) - 1))] =
            static_cast<std::uint8_t>(rng());
      }
      break;
    default:
      break;
  }
  return file;
}

// An AKB (an AKB+ over `base` when one is named) on a canvas of w x h.
Bytes random_akb(Rng& rng, int w, int h, const char* base) {
  fixtures::AkbDesc d;
  d.plus = base != nullptr;
  if (base) d.base_name.assign(base, base + std::strlen(base));
  d.width = static_cast<std::uint16_t>(w);
  d.height = static_cast<std::uint16_t>(h);
  const bool rgb24 = pick(rng, 0, 1) == 1;
  // With 24-bit rows, random bits from 0 to 255 are ORed into the flags alongside kAkbRgb24.
  d.flags = (rgb24 ? kAkbRgb24 | static_cast<std::uint32_t>(pick(rng, 0, 255)) : 0) |
            (pick(rng, 0, 1) ? kAkbFillBackground : 0);
  d.background = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                  static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
  // An empty canvas, or one round in six, gets no rectangle and no stored rows. Otherwise the
  // rectangle is at least one pixel each way and stays inside the canvas.
  if (d.width > 0 && d.height > 0 && pick(rng, 0, 5) != 0) {
    d.x0 = pick(rng, 0, d.width - 1);
    d.y0 = pick(rng, 0, d.height - 1);
    d.x1 = pick(rng, d.x0 + 1, d.width);
    d.y1 = pick(rng, d.y0 + 1, d.height);
    const auto w = static_cast<std::uint32_t>(d.x1 - d.x0);
    const auto h = static_cast<std::uint32_t>(d.y1 - d.y0);
    const Surface rect = fixtures::noise_surface(w, h, -1, static_cast<std::uint32_t>(rng()));
    d.stored = fixtures::akb_stored_rows(rect.pixels, w, h, rgb24);
  }
  return fixtures::write_akb(d);
}

Bytes random_rmt(Rng& rng) {
  // Sides from 0 to 24 include empty rectangles, and the origin ranges over -5..5, so negative
  // corners occur.
  const auto w = static_cast<std::uint32_t>(pick(rng, 0, 24));
  const auto h = static_cast<std::uint32_t>(pick(rng, 0, 24));
  const Surface pic = fixtures::noise_surface(w, h, -1, static_cast<std::uint32_t>(rng()));
  fixtures::RmtDesc d;
  d.x0 = pick(rng, -5, 5);
  d.y0 = pick(rng, -5, 5);
  d.x1 = d.x0 + static_cast<std::int32_t>(w);
  d.y1 = d.y0 + static_cast<std::int32_t>(h);
  d.stored = fixtures::rmt_stored_rows(pic.pixels, w, h);
  return fixtures::write_rmt(d);
}

Bytes random_png(Rng& rng) {
  static constexpr int kTypes[] = {0, 2, 3, 4, 6};
  fixtures::PngDesc d;
  d.width = static_cast<std::uint32_t>(pick(rng, 1, 20));
  d.height = static_cast<std::uint32_t>(pick(rng, 1, 20));
  d.colour_type = kTypes[pick(rng, 0, 4)];
  // Palette images stay 8-bit; the others use 8 or 16 bits per sample.
  d.bit_depth = d.colour_type == 3 ? 8 : (pick(rng, 0, 1) ? 16 : 8);
  d.interlaced = pick(rng, 0, 1) == 1;
  const int channels = d.colour_type == 0   ? 1
                       : d.colour_type == 2 ? 3
                       : d.colour_type == 3 ? 1
                       : d.colour_type == 4 ? 2
                                            : 4;
  // Only raw samples are written: width * height * channels * bytes per sample. For example, 3x2
  // RGB at 16 bits is 36 bytes.
  d.rows = random_bytes(rng, std::size_t{d.width} * d.height * channels * (d.bit_depth / 8));
  if (d.colour_type == 3) {
    // A full 256-entry palette means any random 8-bit index has a colour; tRNS covers 1 to 256 of
    // the entries.
    d.palette = random_bytes(rng, 3 * 256);
    if (pick(rng, 0, 1)) d.trns = random_bytes(rng, static_cast<std::size_t>(pick(rng, 1, 256)));
  }
  return fixtures::write_png(d);
}

Bytes random_jpeg(Rng& rng) {
  fixtures::JpegDesc d;
  d.width = static_cast<std::uint32_t>(pick(rng, 1, 40));
  d.height = static_cast<std::uint32_t>(pick(rng, 1, 40));
  d.components = pick(rng, 0, 1) ? 3 : 1;
  d.progressive = pick(rng, 0, 1) == 1;
  d.samples = random_bytes(rng, std::size_t{d.width} * d.height * d.components);
  return fixtures::write_jpeg(d);
}

Bytes random_gif(Rng& rng) {
  fixtures::GifDesc d;
  // The screen can be 0 wide or high, and a frame at up to 6,6 and 16x16 in size can reach past
  // it.
  d.screen_width = pick(rng, 0, 20);
  d.screen_height = pick(rng, 0, 20);
  d.global_palette = random_bytes(rng, 3 * (std::size_t{1} << pick(rng, 1, 8)));
  fixtures::GifFrame f;
  f.left = pick(rng, 0, 6);
  f.top = pick(rng, 0, 6);
  f.width = pick(rng, 1, 16);
  f.height = pick(rng, 1, 16);
  f.interlaced = pick(rng, 0, 1) == 1;
  if (pick(rng, 0, 1)) f.transparent_index = pick(rng, 0, 3);
  f.indices.resize(static_cast<std::size_t>(f.width * f.height));
  for (auto& i : f.indices) i = static_cast<std::uint8_t>(pick(rng, 0, 3));
  d.frames.push_back(f);
  return fixtures::write_gif(d);
}

Bytes random_bmp(Rng& rng) {
  static constexpr std::uint16_t kDepths[] = {1, 4, 8, 16, 24, 32};
  fixtures::BmpDesc d;
  d.width = pick(rng, 1, 20);
  // A negative height is the BMP mark for rows stored top to bottom.
  d.height = pick(rng, 1, 20) * (pick(rng, 0, 1) ? -1 : 1);
  d.bits_per_pixel = kDepths[pick(rng, 0, 5)];
  if (d.bits_per_pixel <= 8) {
    // colours_used of 0 stands for the full 2^bits palette, as the next line sizes it.
    d.colours_used = static_cast<std::uint32_t>(pick(rng, 0, 1 << d.bits_per_pixel));
    const std::size_t entries = d.colours_used ? d.colours_used : (1u << d.bits_per_pixel);
    d.palette = random_bytes(rng, 4 * entries);
  }
  if (d.bits_per_pixel >= 16 && pick(rng, 0, 1)) {
    // Compression 3 is BMP bitfields, with a 40- or 108-byte header. At 16 bits it uses 5-6-5
    // masks; at 32 bits it uses 8-bit masks with alpha in the top byte.
    d.compression = 3;
    d.header_size = pick(rng, 0, 1) ? 108 : 40;
    if (d.bits_per_pixel == 16) {
      const std::uint32_t m[4] = {0xF800, 0x07E0, 0x001F, 0};
      std::copy(m, m + 4, d.masks);
    } else {
      const std::uint32_t m[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
      std::copy(m, m + 4, d.masks);
    }
  }
  // Keeps each pixel value within its bit depth; a limit of 0 at 32 bits means any value.
  const std::uint32_t limit = d.bits_per_pixel <= 8    ? (1u << d.bits_per_pixel)
                              : d.bits_per_pixel == 16 ? 0x10000u
                              : d.bits_per_pixel == 24 ? 0x1000000u
                                                       : 0u;
  d.pixels.resize(static_cast<std::size_t>(d.width) * static_cast<std::size_t>(std::abs(d.height)));
  for (auto& p : d.pixels)
    p = limit ? static_cast<std::uint32_t>(rng()) % limit : static_cast<std::uint32_t>(rng());
  return fixtures::write_bmp(d);
}

// Decodes `decode()` once per pattern and expects one outcome; counts the
// inputs that gave a picture, so that the comparison is not only of errors.
template <class Decode>
void expect_same_under_patterns(const Decode& decode, const std::string& what,
                                std::map<std::string, std::uint64_t>& pictures) {
  // The first pattern is 0x00, so its outcome is the reference for the others. ASSERT_EQ returns
  // only from this helper, so callers check HasFatalFailure.
  Outcome first;
  for (const int pattern : kPatterns) {
    const overwrite_fill::ScopedPattern fill(pattern);
    Outcome o = decode();
    if (pattern == kPatterns[0]) {
      first = std::move(o);
    } else {
      ASSERT_EQ(o, first) << what << " differs under fill 0x" << std::hex << pattern;
    }
  }
  // Counts a picture under the text before the first space, so "AKB+ round 3" counts as AKB+.
  if (first.error.empty()) ++pictures[what.substr(0, what.find(' '))];
}

// Most inputs are whole or only cut short, so most of each kind decode.
void expect_mostly_pictures(const std::map<std::string, std::uint64_t>& pictures,
                            std::initializer_list<const char*> kinds) {
  for (const char* kind : kinds) {
    const auto it = pictures.find(kind);
    // More than a quarter of the rounds must give a picture: with 40 rounds, that means at least
    // 11.
    EXPECT_GT(it == pictures.end() ? 0 : it->second, rounds() / 4) << kind;
  }
}

TEST(UnsetPixels, PatternReachesFreshBuffersOnly) {
  {
    // Inside the scope, a PixelBytes made with a size alone holds the pattern, one made with a
    // value holds that value, and a Surface clears its pixels. After the scope the pattern returns
    // to -1.
    const overwrite_fill::ScopedPattern fill(0xA5);
    const PixelBytes unset(8);
    EXPECT_EQ(unset, std::vector<std::uint8_t>(8, 0xA5));
    const PixelBytes cleared(8, 0);
    EXPECT_EQ(cleared, std::vector<std::uint8_t>(8, 0));
    EXPECT_EQ(Surface(2, 1).pixels, std::vector<std::uint8_t>(8, 0));
  }
  EXPECT_EQ(overwrite_fill::pattern.load(), -1);
}

TEST(UnsetPixels, EnginePicturesAreTheSameUnderEveryFill) {
  // A fixed seed makes every run decode the same inputs.
  Rng rng(0x5eed01);
  std::map<std::string, std::uint64_t> pictures;
  for (std::uint64_t round = 0; round < rounds(); ++round) {
    const int w = pick(rng, 0, 24);
    const int h = pick(rng, 0, 24);
    // w and h are shared with the chained files below, so the base and the delta use one canvas
    // size.
    const Bytes akb = damaged(random_akb(rng, w, h, nullptr), rng);
    expect_same_under_patterns([&] { return outcome_of(decode_akb(akb)); },
                               "AKB round " + std::to_string(round), pictures);
    const Bytes rmt = damaged(random_rmt(rng), rng);
    expect_same_under_patterns([&] { return outcome_of(decode_rmt(rmt)); },
                               "RMT round " + std::to_string(round), pictures);
    // A chain of a delta over a (possibly damaged) base.
    std::map<std::string, Bytes> files;
    files["base.akb"] = damaged(random_akb(rng, w, h, nullptr), rng);
    const Bytes delta = damaged(random_akb(rng, w, h, "base.bmp"), rng);
    // Returns a copy of the named file, or nullopt for any other name.
    const PictureLookup lookup = [&](std::string_view name) -> std::optional<Bytes> {
      const auto it = files.find(std::string(name));
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
    expect_same_under_patterns([&] { return outcome_of(decode_image(delta, lookup)); },
                               "AKB+ round " + std::to_string(round), pictures);
    // Stops at the first mismatch rather than repeating it in later rounds.
    if (HasFatalFailure()) return;
  }
  expect_mostly_pictures(pictures, {"AKB", "RMT", "AKB+"});
}

TEST(UnsetPixels, StandardPicturesAreTheSameUnderEveryFill) {
  // This test has a seed of its own, independent of the engine test.
  Rng rng(0x5eed02);
  std::map<std::string, std::uint64_t> pictures;
  for (std::uint64_t round = 0; round < rounds(); ++round) {
    const std::string at = " round " + std::to_string(round);
    const Bytes png = damaged(random_png(rng), rng);
    expect_same_under_patterns([&] { return outcome_of(decode_png(png)); }, "PNG" + at, pictures);
    const Bytes jpeg = damaged(random_jpeg(rng), rng);
    expect_same_under_patterns([&] { return outcome_of(decode_jpeg(jpeg)); }, "JPEG" + at,
                               pictures);
    const Bytes gif = damaged(random_gif(rng), rng);
    expect_same_under_patterns([&] { return outcome_of(decode_gif(gif)); }, "GIF" + at, pictures);
    const Bytes bmp = damaged(random_bmp(rng), rng);
    expect_same_under_patterns([&] { return outcome_of(decode_bmp(bmp)); }, "BMP" + at, pictures);
    if (HasFatalFailure()) return;
  }
  expect_mostly_pictures(pictures, {"PNG", "JPEG", "GIF", "BMP"});
}

}  // namespace
}  // namespace quorel
