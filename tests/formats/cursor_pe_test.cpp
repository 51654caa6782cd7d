/*
 * These tests cover pulling cursor sets out of PE executables and the resource-tree helpers
 * underneath. Fixtures write a PE image from resource descriptions: cursor images, cursor groups
 * and animated cursors. Each test then passes the bytes to extract_exe_cursors and checks which
 * groups survive and which frames they yield. Lower-level tests call pe_resource_entries,
 * pe_resource_name, pe_rva_to_offset and pe_resource_walk directly, sharing one PeWalkBudget
 * across walks. Broken headers, looping directories and an oversized tree are each expected to
 * give an empty result.
 */
#include "fixtures/formats/cursor_pe.h"

#include <gtest/gtest.h>

#include "common/byte_reader.h"
#include "fixtures/formats/cursor_files.h"
#include "formats/cursor.h"
#include "formats/pe_resources.h"

namespace quorel {
namespace {

using fixtures::CursorGroupEntry;
using fixtures::PeDesc;
using fixtures::PeResourceDesc;

// Resource type numbers given to PeResourceDesc. Cursor images are addressed from groups by their
// numeric id under kCursor.
constexpr std::uint32_t kCursor = 1, kGroup = 12, kAnimated = 21;

// A square 32-bit picture of one colour, or a 1-bit one when bpp is 1.
Bytes picture(std::uint32_t side, std::uint32_t argb, std::uint16_t bpp = 32) {
  fixtures::IconBitmapDesc d;
  d.width = side;
  d.height = side;
  d.bits_per_pixel = bpp;
  if (bpp == 1) {
    // The colour's low three bytes fill the first palette entry, and the second entry is all zero.
    // Every pixel below is index 0, so the picture shows that first entry.
    d.palette = {static_cast<std::uint8_t>(argb),
                 static_cast<std::uint8_t>(argb >> 8),
                 static_cast<std::uint8_t>(argb >> 16),
                 0,
                 0,
                 0,
                 0,
                 0};
    // Widening to std::size_t before multiplying keeps side * side out of 32-bit arithmetic.
    d.pixels.assign(std::size_t{side} * side, 0);
  } else {
    d.pixels.assign(std::size_t{side} * side, argb);
  }
  return fixtures::write_icon_bitmap(d);
}

PeResourceDesc cursor_image(std::uint32_t id, std::uint16_t hx, std::uint16_t hy,
                            const Bytes& image) {
  // fixtures::cursor_resource stores the hotspot (hx, hy) ahead of the bitmap, the way a
  // cursor-image resource carries it.
  return {kCursor, id, fixtures::cursor_resource(hx, hy, image)};
}

// The name is either a numeric id or a UTF-16 string. The extracted set exposes these as `id` and
// `name`, and the one not used is nullopt.
PeResourceDesc group(std::variant<std::uint32_t, std::u16string> name,
                     std::vector<CursorGroupEntry> entries) {
  return {kGroup, std::move(name), fixtures::cursor_group(entries)};
}

// Packs the first four pixel bytes, read as R, G, B, A, into 0xAARRGGBB. This lets the result
// compare directly with the argb handed to picture(), e.g. green 0xFF00FF00 from bytes 00 FF 00
// FF.
std::uint32_t colour_at_origin(const CursorImage& c) {
  return static_cast<std::uint32_t>(c.pixels[3]) << 24 | c.pixels[0] << 16 | c.pixels[1] << 8 |
         c.pixels[2];
}

// Group entries read {width, stored height, bits per pixel, 0, cursor image id}. Group 105 offers
// a 32-pixel 1-bit image and a 48-pixel 32-bit image. Group 106 names id 77, which does not exist,
// so only two sets come back.
TEST(ExeCursors, GroupsPickTheirBestPicture) {
  PeDesc desc;
  desc.resources = {
      cursor_image(1, 2, 3, picture(32, 0xFF0000FF, 1)),
      cursor_image(2, 40, 3, picture(48, 0xFF00FF00)),
      cursor_image(3, 40, 3, picture(32, 0xFFFF0000)),
      group(105u, {{32, 64, 1, 0, 1}, {48, 96, 32, 0, 2}}),
      group(u"ARROW", {{32, 64, 32, 0, 3}}),
      group(106u, {{32, 64, 32, 0, 77}}),  // names a missing cursor image
  };
  // The same resources written as PE32 and as PE32+ must give identical sets.
  for (bool plus : {false, true}) {
    SCOPED_TRACE(plus ? "PE32+" : "PE32");
    desc.pe32_plus = plus;
    const auto sets = extract_exe_cursors(fixtures::write_pe(desc).bytes);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].id, 105u);
    EXPECT_EQ(sets[0].name, std::nullopt);
    ASSERT_EQ(sets[0].frames.size(), 1u);
    EXPECT_EQ(sets[0].frames[0].width, 48u);
    // Green shows that image 2 (48 pixels, 32 bits) was chosen over the 1-bit image 1.
    EXPECT_EQ(colour_at_origin(sets[0].frames[0]), 0xFF00FF00u);

    EXPECT_EQ(sets[1].name, "ARROW");
    EXPECT_EQ(sets[1].id, std::nullopt);
    ASSERT_EQ(sets[1].frames.size(), 1u);
    // Image 3 is 32 pixels square, so hotspot x = 40 is clamped to the last column, 31. y = 3
    // already fits and is left alone.
    EXPECT_EQ(sets[1].frames[0].hotspot_x, 31u);  // (40, 3) clamped into 32 x 32
    EXPECT_EQ(sets[1].frames[0].hotspot_y, 3u);
  }
}

TEST(ExeCursors, GroupHintsComeFromTheGroupEntry) {
  // The bitmap's header height is 0, so the group's stored height (halved)
  // gives the picture height.
  fixtures::IconBitmapDesc d;
  d.width = 4;
  d.height = 4;
  d.bits_per_pixel = 24;
  // With header height 0, the frame height must come from the group entry: its stored 8 halves to
  // 4.
  d.header_height = 0;
  d.pixels.assign(16, 0x00FF00);
  PeDesc desc;
  desc.resources = {cursor_image(1, 0, 0, fixtures::write_icon_bitmap(d)),
                    group(1u, {{4, 8, 24, 0, 1}})};
  const auto sets = extract_exe_cursors(fixtures::write_pe(desc).bytes);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].frames[0].height, 4u);
}

// The animation has two 8-pixel frames and a rate of 10 jiffies of 1/60 s. That is 10 × 1000 / 60
// = 166.7 ms, which rounds to the 167 checked below.
TEST(ExeCursors, AnimatedCursorsFollowTheGroups) {
  const Bytes ani = fixtures::write_ani({{fixtures::write_cur(picture(8, 0xFF000001), 8, 8, 0, 0),
                                          fixtures::write_cur(picture(8, 0xFF000002), 8, 8, 0, 0)},
                                         10u,
                                         {},
                                         {},
                                         {},
                                         std::nullopt});
  PeDesc desc;
  desc.resources = {
      {kAnimated, u"BUSY", ani},
      {kAnimated, 7u, Bytes{1, 2, 3}},  // not an animation: skipped
      cursor_image(1, 0, 0, picture(16, 0xFF123456)),
      group(5u, {{16, 32, 32, 0, 1}}),
  };
  const auto sets = extract_exe_cursors(fixtures::write_pe(desc).bytes);
  // The group set comes first even though the animated resource is listed first.
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].id, 5u);
  EXPECT_EQ(sets[1].name, "BUSY");
  ASSERT_EQ(sets[1].frames.size(), 2u);
  EXPECT_EQ(sets[1].frames[1].delay_ms, 167u);
}

TEST(ExeCursors, GroupsNeedCursorImages) {
  PeDesc desc;
  // A group whose cursor image is missing produces no set at all.
  desc.resources = {group(1u, {{32, 64, 32, 0, 1}})};
  EXPECT_TRUE(extract_exe_cursors(fixtures::write_pe(desc).bytes).empty());
  // Named cursor images are not addressable by a group.
  desc.resources.push_back(
      {kCursor, u"ONE", fixtures::cursor_resource(0, 0, picture(8, 0xFF000001))});
  // The image named "ONE" has no numeric id, so entry id 1 still matches nothing.
  EXPECT_TRUE(extract_exe_cursors(fixtures::write_pe(desc).bytes).empty());
}

TEST(ExeCursors, BrokenGroupsAreSkipped) {
  const auto image = cursor_image(1, 0, 0, picture(8, 0xFF000001));
  Bytes bad_type = fixtures::cursor_group({{8, 16, 32, 0, 1}});
  // Byte 2 is the group header's type field. Changing it away from the cursor type makes the group
  // refused.
  bad_type[2] = 1;
  Bytes no_entries = fixtures::cursor_group({{8, 16, 32, 0, 1}});
  // Byte 4 is the entry count. Zero entries leaves the group with nothing to offer.
  no_entries[4] = 0;
  PeDesc desc;
  desc.resources = {image,
                    {kGroup, 1u, bad_type},
                    {kGroup, 2u, no_entries},
                    {kGroup, 3u, Bytes{0, 0, 2, 0, 1}},
                    {kCursor, 9u, Bytes{1, 2, 3, 4, 5}},  // too short to be a cursor image
                    group(4u, {{8, 16, 32, 0, 9}, {8, 16, 32, 0, 1}})};
  const auto sets = extract_exe_cursors(fixtures::write_pe(desc).bytes);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].id, 4u);
}

// Sets the 32-bit value at `at` of a copy of `b`.
Bytes patched(Bytes b, std::size_t at, std::uint32_t v) {
  // Writes v little-endian, low byte first.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  return b;
}

TEST(ExeCursors, RefusedHeaders) {
  PeDesc desc;
  desc.resources = {cursor_image(1, 0, 0, picture(8, 0xFF000001)), group(1u, {{8, 16, 32, 0, 1}})};
  const Bytes good = fixtures::write_pe(desc).bytes;
  ASSERT_EQ(extract_exe_cursors(good).size(), 1u);
  // The fixture puts the PE header at 64. The optional header follows the 4-byte signature and
  // 20-byte file header at pe + 24. In a PE32 layout, the resource directory entry is the third
  // data directory, 96 + 16 bytes into the optional header, which is pe + 136.
  const std::uint32_t pe = 64, opt = pe + 24, res_dir = pe + 136;
  // Offset 60 holds the PE header offset. pe + 4 starts the file header, so zeroing 32 bits there
  // clears the section count. pe + 20 is the optional header size, and 0x60 ends it before the
  // data directories reach the resource entry.
  const std::pair<const char*, Bytes> rows[] = {
      {"no MZ", patched(good, 0, 0x00005A4E)},
      {"PE offset past the end", patched(good, 60, static_cast<std::uint32_t>(good.size()))},
      {"no PE signature", patched(good, pe, 0x00004550 + 1)},
      {"unknown magic", patched(good, opt, 0x0107)},
      {"resource RVA 0", patched(good, res_dir, 0)},
      {"resource size 0", patched(good, res_dir + 4, 0)},
      {"optional header too small for the directory", patched(good, pe + 20, 0x0060)},
      {"resource RVA in no section", patched(good, res_dir, 0x9000)},
      {"no sections", patched(good, pe + 4, 0)},
      {"63 bytes", Bytes(good.begin(), good.begin() + 63)},
  };
  // Each row changes one field of a file that otherwise yields one set. Every row must yield
  // nothing, and the label names the failing row.
  for (const auto& [what, bytes] : rows) EXPECT_TRUE(extract_exe_cursors(bytes).empty()) << what;
}

TEST(PeResources, SelfReferencingDirectoriesEndAtOnce) {
  PeDesc desc;
  desc.resources = {cursor_image(1, 0, 0, picture(8, 0xFF000001)), group(1u, {{8, 16, 32, 0, 1}})};
  const fixtures::PeFixture pe = fixtures::write_pe(desc);
  // Root entry 0 (type 1) points back at the root.
  const Bytes root_loop = patched(pe.bytes, pe.rsrc_offset + 16 + 4, kPeHighBit);
  const auto sets = extract_exe_cursors(root_loop);
  EXPECT_TRUE(sets.empty());  // the group lost its cursor images

  // The type-12 directory's entry points back at the type-12 directory.
  const std::uint32_t type12 = read_u32le(pe.bytes, pe.rsrc_offset + 24 + 4) & ~kPeHighBit;
  const Bytes type_loop = patched(pe.bytes, pe.rsrc_offset + type12 + 16 + 4, type12 | kPeHighBit);
  EXPECT_TRUE(extract_exe_cursors(type_loop).empty());

  // A directory is read once per executable.
  std::uint32_t rva = 0;
  // Besides the image, read_pe_image reports the resource RVA through the pointer.
  const auto image = read_pe_image(pe.bytes, &rva);
  ASSERT_TRUE(image);
  PeWalkBudget budget;
  EXPECT_TRUE(pe_resource_walk(*image, pe.rsrc_offset, kPeHighBit, 0, budget));
  // Reusing the same budget makes a second walk of an already visited directory fail.
  EXPECT_FALSE(pe_resource_walk(*image, pe.rsrc_offset, kPeHighBit, 0, budget));
}

TEST(PeResources, ExplodingTreeEndsWithinTheBudget) {
  // Four levels of 512-entry directories, each entry of a level pointing at a
  // distinct directory of the next level, ending in data entries that point
  // nowhere: walked in full it would look at 512^4 leaves.
  Bytes section;
  const auto dir_at = [](std::size_t index) {
    // Each directory is a 16-byte header plus 512 entries of 8 bytes. For example, dir_at(1) = 16
    // + 4096 = 4112.
    return static_cast<std::uint32_t>(index * (16 + 8 * 512));
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> root{{kGroup, dir_at(1) | kPeHighBit}};
  Bytes r = fixtures::resource_directory(0, 1, root);
  // Padding the root to dir_at(1) makes the first level begin exactly where its entries point.
  r.resize(dir_at(1), 0);
  section = r;
  for (std::size_t level = 1; level <= 4; ++level) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
    for (std::uint32_t i = 0; i < 512; ++i) {
      const std::uint32_t target =
          level < 4 ? (dir_at(level + 1 + i % 2) | kPeHighBit) : 0x7FFFFF00;
      entries.push_back({i, target});
    }
    const Bytes d = fixtures::resource_directory(0, 512, entries);
    section.insert(section.end(), d.begin(), d.end());
  }
  PeDesc desc;
  desc.raw_section = section;
  EXPECT_TRUE(extract_exe_cursors(fixtures::write_pe(desc).bytes).empty());

  const Bytes file = fixtures::write_pe(desc).bytes;
  const auto image = read_pe_image(file, nullptr);
  ASSERT_TRUE(image);
  PeWalkBudget budget;
  // The walk ends early and reports false once the budget is spent.
  EXPECT_FALSE(pe_resource_walk(*image, fixtures::kPeFixtureSectionOffset, dir_at(1) | kPeHighBit,
                                0, budget));
}

TEST(PeResources, DirectoryEntries) {
  // The two counts in the header, one and one, add up to the two entries read back unchanged.
  Bytes file = fixtures::resource_directory(1, 1, {{kPeHighBit | 40, 1}, {12, kPeHighBit | 16}});
  const auto entries = pe_resource_entries(file, 0, 0);
  ASSERT_TRUE(entries);
  EXPECT_EQ(*entries, (std::vector<PeDirEntry>{{kPeHighBit | 40, 1}, {12, kPeHighBit | 16}}));

  // 600 claimed entries are read as 512.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> many(600, {1, 2});
  // The header claims 100 + 500 = 600 entries. At most 512 are read.
  const Bytes big = fixtures::resource_directory(100, 500, many);
  const auto capped = pe_resource_entries(big, 0, 0);
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->size(), 512u);

  Bytes cut = file;
  cut.pop_back();
  EXPECT_FALSE(pe_resource_entries(cut, 0, 0));                  // second entry cut
  // Only 15 bytes remain, one short of the 16-byte header.
  EXPECT_FALSE(pe_resource_entries(file, 0, file.size() - 15));  // header cut
  // Base plus offset overflows 64 bits and must be refused, not wrapped.
  EXPECT_FALSE(pe_resource_entries(file, ~std::uint64_t{0} - 3, 8));
  const Bytes empty = fixtures::resource_directory(0, 0, {});
  // A directory with no entries gives an empty list, not nullopt.
  EXPECT_EQ(pe_resource_entries(empty, 0, 0), std::vector<PeDirEntry>{});
}

// Writes a 16-bit unit count and then UTF-16LE units. Passing `length` lets the count disagree
// with the units actually written.
Bytes name_string(std::initializer_list<std::uint16_t> units,
                  std::optional<std::uint16_t> length = {}) {
  Bytes b;
  const std::uint16_t n = length.value_or(static_cast<std::uint16_t>(units.size()));
  b.push_back(static_cast<std::uint8_t>(n));
  b.push_back(static_cast<std::uint8_t>(n >> 8));
  for (std::uint16_t u : units) {
    b.push_back(static_cast<std::uint8_t>(u));
    b.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return b;
}

TEST(PeResources, NameStrings) {
  struct Row {
    const char* what;
    Bytes bytes;
    std::optional<std::string> want;
  };
  std::vector<std::uint16_t> long_units(257, 'a');
  Bytes too_long = name_string({}, 257);
  for (std::uint16_t u : long_units)
    too_long.insert(too_long.end(), {static_cast<std::uint8_t>(u), 0});
  // Names are converted to UTF-8. Unpaired surrogates, more than 256 units, and counts running
  // past the data are all refused.
  const Row rows[] = {
      {"ASCII", name_string({'A', 'R', 'R', 'O', 'W'}), "ARROW"},
      {"empty", name_string({}), ""},
      {"kana", name_string({0x30AB, 0x30FC}), "\xE3\x82\xAB\xE3\x83\xBC"},
      {"surrogate pair", name_string({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
      {"lone high surrogate", name_string({'a', 0xD83D}), std::nullopt},
      {"high surrogate before a letter", name_string({0xD83D, 'a'}), std::nullopt},
      {"lone low surrogate", name_string({0xDE00, 'a'}), std::nullopt},
      {"257 units", too_long, std::nullopt},
      {"units past the end", name_string({'a', 'b'}, 3), std::nullopt},
      {"one byte", Bytes{1}, std::nullopt},
  };
  for (const Row& r : rows) {
    // The high bit is the name flag. Its offset part is 0, so each string is read from the start
    // of r.bytes.
    EXPECT_EQ(pe_resource_name(r.bytes, 0, kPeHighBit), r.want) << r.what;
  }
}

TEST(PeResources, RvaToFileOffset) {
  PeImage image{
      {},
      {{0x1000, 0x100, 0x400, 0x80}, {0x2000, 0, 0x800, 0x200}, {0x1000, 0x1000, 0x10, 0x1000}}};
  struct Row {
    std::uint32_t rva;
    std::optional<std::uint64_t> want;
  };
  const Row rows[] = {
      {0x1000, 0x400},        {0x107F, 0x47F},
      {0x1080, 0x90},  // past the first section's raw data: the third one maps it
      {0x21FF, 0x9FF},        {0x2200, std::nullopt},
      {0x0FFF, std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(pe_rva_to_offset(image, r.rva), r.want) << std::hex << r.rva;

  PeImage wraps{{}, {{0x1000, 0x100, 0xFFFFFF80, 0x100}}};
  // 0xFFFFFF80 + 0xFF goes past 32 bits, so the RVA is refused, while 0x1000 maps to the raw
  // offset itself.
  EXPECT_EQ(pe_rva_to_offset(wraps, 0x10FF), std::nullopt);
  EXPECT_EQ(pe_rva_to_offset(wraps, 0x1000), 0xFFFFFF80u);
}

}  // namespace
}  // namespace quorel
