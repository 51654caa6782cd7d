/*
 * Tests the movie table readers. parse_mov reads versions 1 and 2: a 530-byte header, a table of
 * 4-byte scene offsets, then fixed-size records per scene. parse_mov_gen1 reads the older layout
 * of offsets followed by text tokens ending in a double NUL. parse_mov_any tries both and also
 * unpacks LZSS input up to 2 MiB. Each refusal is checked by its full message, and the VSD tests
 * cover the 8-byte header and the MPEG-1 pack start code check on the payload.
 */
#include "formats/mov.h"

#include <gtest/gtest.h>

#include "fixtures/arc/lzss_encoder.h"
#include "fixtures/formats/movie_tables.h"

namespace quorel {
namespace {

using fixtures::gen1_scene;
using fixtures::MovDesc;
using fixtures::MovRecord;
using fixtures::write_mov;
using fixtures::write_mov_gen1;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// "(parsed)" never equals an expected message, so a file that is wrongly accepted fails the
// comparison.
std::string error_of(const Result<MovTable, FormatError>& r) {
  return r ? std::string("(parsed)") : r.error().message();
}

TEST(MovTable, VersionOneRecords) {
  MovDesc desc;
  desc.version = 1;
  desc.primary_name = text("op.mpg");
  desc.secondary_name = text("ed.mpg");
  desc.header_value = 0xBEEF;
  // Three scenes: two 12-byte records, then none, then one. Version 1 records have no name, so
  // each entry's name is nullopt.
  desc.scenes = {{{5, 10, 20, {}, 0}, {0, 1, 2, {}, 0}}, {}, {{7, 8, 9, {}, 0}}};
  const Bytes file = write_mov(desc);
  auto t = parse_mov_any(file);
  ASSERT_TRUE(t) << error_of(t);
  EXPECT_EQ(t->version, 1u);
  EXPECT_EQ(t->primary_name, "op.mpg");
  EXPECT_EQ(t->secondary_name, "ed.mpg");
  EXPECT_EQ(t->header_value, 0xBEEF);
  EXPECT_FALSE(t->was_compressed);
  ASSERT_EQ(t->scenes.size(), 3u);
  // The 530 header bytes plus a three-entry table of 4-byte offsets put scene 0 at 542.
  EXPECT_EQ(t->scenes[0].offset, 530u + 12);
  EXPECT_EQ(t->scenes[0].entries,
            (std::vector<MovEntry>{{std::nullopt, 5, 10, 20, 0}, {std::nullopt, 0, 1, 2, 0}}));
  EXPECT_TRUE(t->scenes[1].entries.empty());
  // An empty scene starts where the next one does.
  EXPECT_EQ(t->scenes[1].offset, t->scenes[2].offset);
  EXPECT_EQ(t->scenes[2].index, 2u);
  EXPECT_EQ(t->scenes[2].entries, (std::vector<MovEntry>{{std::nullopt, 7, 8, 9, 0}}));
}

TEST(MovTable, VersionTwoRecordsCarryNamesAndFlags) {
  MovDesc desc;
  desc.version = 2;
  // A 260-byte primary name with no NUL is read in full rather than refused.
  desc.primary_name = Bytes(260, 'n');  // no terminator: all 260 bytes
  desc.scenes = {{{5, 1, 2, text("clip.mpg"), 0x80000001u}, {3, 4, 5, {}, 6}}};
  auto t = parse_mov(write_mov(desc), false);
  ASSERT_TRUE(t) << error_of(t);
  EXPECT_EQ(t->primary_name, std::string(260, 'n'));
  EXPECT_EQ(t->secondary_name, "");
  ASSERT_EQ(t->scenes.size(), 1u);
  EXPECT_EQ(t->scenes[0].entries, (std::vector<MovEntry>{{"clip.mpg", 5, 1, 2, 0x80000001u},
                                                         {std::nullopt, 3, 4, 5, 6}}));
}

TEST(MovTable, SceneCountZeroAndAnOffsetAtTheEnd) {
  MovDesc none;
  auto empty = parse_mov_any(write_mov(none));
  ASSERT_TRUE(empty) << error_of(empty);
  // A table with no scenes is exactly the 530-byte header, and its scene count sits in the last
  // four bytes.
  EXPECT_EQ(write_mov(none).size(), 530u);
  EXPECT_TRUE(empty->scenes.empty());

  MovDesc one;
  // One scene adds a 4-byte offset entry, so 534 is both the lowest legal offset and the end of
  // the file. An offset equal to the file size gives an empty scene.
  one.offsets_override = std::vector<std::uint32_t>{534};
  auto at_end = parse_mov_any(write_mov(one));
  ASSERT_TRUE(at_end) << error_of(at_end);
  ASSERT_EQ(at_end->scenes.size(), 1u);
  EXPECT_TRUE(at_end->scenes[0].entries.empty());
}

TEST(MovTable, RefusalsNameTheirNumbers) {
  MovDesc v3;
  v3.version = 3;
  MovDesc odd;
  odd.version = 2;
  // Two version 2 records make 552 bytes. The byte pushed below leaves scene 0, the last scene,
  // with a length that is not a multiple of 276.
  odd.scenes = {{{}, {}}};
  Bytes odd_file = write_mov(odd);
  odd_file.push_back(0);  // 553 bytes in scene 0
  MovDesc backwards;
  backwards.scenes = {{{}}, {{}}};
  // The file is padded to 620 bytes so both offsets lie inside it. 600 before 588 is refused, and
  // the message names scene 0, the first of the pair.
  backwards.offsets_override = std::vector<std::uint32_t>{600, 588};
  Bytes backwards_file = write_mov(backwards);
  backwards_file.resize(620, 0);
  MovDesc past;
  // With one scene and no records, 534 is the only legal offset, so 535 and 533 are both refused
  // with that range.
  past.offsets_override = std::vector<std::uint32_t>{535};
  MovDesc under;
  under.offsets_override = std::vector<std::uint32_t>{533};
  Bytes huge_count = write_mov(MovDesc{});
  // Count 0xFFFFFFFF needs 4294967295 * 4 + 530 = 17179869710 bytes. The message shows the sum is
  // formed without 32-bit wraparound.
  huge_count[526] = 0xFF;
  huge_count[527] = 0xFF;
  huge_count[528] = 0xFF;
  huge_count[529] = 0xFF;
  MovDesc v1_odd;
  v1_odd.scenes = {{{}}};
  Bytes v1_odd_file = write_mov(v1_odd);
  // One 12-byte record plus 5 padding bytes gives a scene length of 17.
  v1_odd_file.resize(v1_odd_file.size() + 5, 0);

  struct Case {
    const char* name;
    Bytes file;
    std::string text;
  };
  const Case cases[] = {
      {"short", Bytes(529, 0), "invalid format: MOV buffer too small: 529 bytes (need >= 530)"},
      {"version 3", write_mov(v3), "unsupported format variant: unsupported MOV version: 3"},
      {"v2 length", odd_file,
       "invalid format: MOV v2 scene[0] byte length 553 is not a multiple of 276"},
      {"v1 length", v1_odd_file,
       "invalid format: MOV v1 scene[0] byte length 17 is not a multiple of 12"},
      {"not monotonic", backwards_file,
       "invalid format: MOV scene[0] offsets not monotonic: 600 > 588"},
      {"past end", write_mov(past),
       "invalid format: MOV scene[0] offset 535 out of range [534..=534]"},
      {"inside table", write_mov(under),
       "invalid format: MOV scene[0] offset 533 out of range [534..=534]"},
      {"table too long", huge_count,
       "invalid format: MOV scene offset table (17179869710 bytes) exceeds file size 530"},
  };
  for (const Case& c : cases) {
    auto t = parse_mov_any(c.file);
    EXPECT_EQ(error_of(t), c.text) << c.name;
  }
}

TEST(MovGen1, TokensBecomeEntries) {
  // "non" adds no entry, and "wait" adds an all-zero entry. Each "movie" takes five operands: two
  // names, then start, end and loop flag.
  const Bytes file = write_mov_gen1({
      gen1_scene({"wait", "non"}),
      gen1_scene({"movie", "", "a.mpg", "+10", "20", "1", "wait"}),
      gen1_scene({"movie", "first.mpg", "", "0", "4294967295", "0", "movie", "second.mpg", "b", "1",
                  "2", "3"}),
  });
  auto t = parse_mov_any(file);
  ASSERT_TRUE(t) << error_of(t);
  EXPECT_EQ(t->version, 0u);
  EXPECT_EQ(t->header_value, 0u);
  EXPECT_EQ(t->secondary_name, "");
  EXPECT_EQ(t->primary_name, "first.mpg");  // the first non-empty operand 1
  ASSERT_EQ(t->scenes.size(), 3u);
  // Three scenes give header_end 4 + 3 * 4 = 16, which is where scene 0 must start.
  EXPECT_EQ(t->scenes[0].offset, 16u);
  EXPECT_EQ(t->scenes[0].entries, (std::vector<MovEntry>{{std::nullopt, 0, 0, 0, 0}}));
  // A movie entry's name is its second operand, or nullopt when that operand is empty. Its second
  // field is 5 here, and "+10" reads as 10.
  EXPECT_EQ(t->scenes[1].entries,
            (std::vector<MovEntry>{{"a.mpg", 5, 10, 20, 1}, {std::nullopt, 0, 0, 0, 0}}));
  EXPECT_EQ(t->scenes[2].entries,
            (std::vector<MovEntry>{{std::nullopt, 5, 0, 4294967295u, 0}, {"b", 5, 1, 2, 3}}));
}

TEST(MovGen1, RefusalsNameTheirScenesAndTokens) {
  Bytes first_offset = write_mov_gen1({gen1_scene({"wait"})});
  // header_end for one scene is 8, so a first offset of 9 is refused.
  first_offset[4] = 9;
  Bytes not_increasing = write_mov_gen1({gen1_scene({"wait"}), gen1_scene({"wait"})});
  // Two scenes put header_end at 12, which is scene 0's offset.
  not_increasing[8] = 12;  // scene 1 starts where scene 0 does
  Bytes out_of_range = write_mov_gen1({gen1_scene({"wait"}), gen1_scene({"wait"})});
  out_of_range[8] = 40;
  Bytes unterminated = write_mov_gen1({gen1_scene({"wait"})});
  // The last byte is the terminator's second NUL, so replacing it leaves the scene unterminated.
  unterminated.back() = 'x';

  struct Case {
    const char* name;
    Bytes file;
    std::string text;
  };
  // A lone double NUL and a trailing empty token are both read as a token named '', and token
  // names are matched case-sensitively.
  const Case cases[] = {
      {"short", Bytes{1, 0, 0, 0, 8, 0, 0}, "Gen-1 MOV buffer too small: 7 bytes"},
      {"count 0", Bytes{0, 0, 0, 0, 8, 0, 0, 0, 0, 0}, "invalid Gen-1 MOV scene_count: 0"},
      {"count 1025", Bytes{1, 4, 0, 0, 8, 0, 0, 0, 0, 0}, "invalid Gen-1 MOV scene_count: 1025"},
      {"table", Bytes{2, 0, 0, 0, 12, 0, 0, 0, 13, 0, 0, 0},
       "Gen-1 MOV offset table exceeds file size"},
      {"first offset", first_offset, "Gen-1 MOV first offset 9 != header_end 8"},
      {"not increasing", not_increasing,
       "Gen-1 MOV scene[1] offset 12 not strictly increasing after 12"},
      {"range", out_of_range, "Gen-1 MOV scene[1] offset 40 out of range"},
      {"terminator", unterminated, "Gen-1 MOV scene[0] missing double-NUL terminator"},
      {"only terminator", write_mov_gen1({Bytes{0, 0}}), "Gen-1 MOV scene[0] unknown token ''"},
      {"extra zero", write_mov_gen1({gen1_scene({"wait", ""})}),
       "Gen-1 MOV scene[0] unknown token ''"},
      {"case", write_mov_gen1({gen1_scene({"Wait"})}), "Gen-1 MOV scene[0] unknown token 'Wait'"},
      {"truncated", write_mov_gen1({gen1_scene({"movie", "a", "b", "1", "2"})}),
       "Gen-1 MOV scene[0] truncated 'movie' command"},
      {"minus", write_mov_gen1({gen1_scene({"movie", "a", "b", "-1", "2", "0"})}),
       "Gen-1 MOV scene[0] invalid start_frame '-1'"},
      {"end", write_mov_gen1({gen1_scene({"movie", "a", "b", "1", "x", "y"})}),
       "Gen-1 MOV scene[0] invalid end_frame 'x'"},
      {"loop", write_mov_gen1({gen1_scene({"movie", "a", "b", "1", "2", "4294967296"})}),
       "Gen-1 MOV scene[0] invalid loop_flag '4294967296'"},
  };
  for (const Case& c : cases) {
    // Called directly, the Gen-1 reader gives its own message, prefixed as invalid format.
    auto t = parse_mov_gen1(c.file, false);
    EXPECT_EQ(error_of(t), "invalid format: " + c.text) << c.name;
    // Through the entry point the versions 1/2 reader's error wins.
    EXPECT_EQ(parse_mov_any(c.file).error().kind, FormatError::Kind::InvalidFormat) << c.name;
  }
}

TEST(MovGen1, FrameNumbersAcceptOnlyPlainDigits) {
  struct Case {
    const char* operand;
    bool ok;
  };
  // A frame operand is accepted only as an optional single '+' followed by decimal digits whose
  // value fits in 32 bits. 4294967295 is the largest accepted.
  const Case cases[] = {{"0", true},
                        {"+7", true},
                        {"4294967295", true},
                        {"", false},
                        {"+", false},
                        {"++1", false},
                        {" 1", false},
                        {"1.0", false},
                        {"-0", false},
                        {"1a", false},
                        {"99999999999999999999", false}};
  for (const Case& c : cases) {
    auto t =
        parse_mov_gen1(write_mov_gen1({gen1_scene({"movie", "", "", c.operand, "0", "0"})}), false);
    EXPECT_EQ(t.ok(), c.ok) << c.operand;
  }
}

TEST(MovTable, PackedTablesAreUnpackedUpTo2MiB) {
  MovDesc desc;
  desc.scenes = {{}, {}};
  // Enough records to reach about 1 MiB unpacked.
  desc.scenes[0].assign(45000, MovRecord{5, 1, 2, {}, 0});
  desc.scenes[1].assign(40000, MovRecord{0, 3, 4, {}, 0});
  // The raw table is 530 + 2 * 4 + (45000 + 40000) * 12 = 1020538 bytes.
  const Bytes raw = write_mov(desc);
  const Bytes packed = fixtures::lzss_encode(raw);
  ASSERT_LT(packed.size(), 2u * 1024 * 1024);
  auto t = parse_mov_any(packed);
  ASSERT_TRUE(t) << error_of(t);
  EXPECT_TRUE(t->was_compressed);
  ASSERT_EQ(t->scenes.size(), 2u);
  // 538 is the 530 header bytes plus two 4-byte offsets, and scene 0's 45000 records of 12 bytes
  // follow.
  EXPECT_EQ(t->scenes[1].offset, 538u + 45000u * 12);  // counted in the unpacked bytes
  EXPECT_EQ(t->scenes[1].entries.size(), 40000u);
  // Parsing the raw bytes with the flag set gives an equal table, so unpacking changes nothing but
  // was_compressed.
  EXPECT_EQ(*parse_mov(raw, true), *t);

  // Grown past 2 MiB the input is not unpacked: the raw bytes' error.
  Bytes grown = packed;
  grown.resize(2u * 1024 * 1024 + 1, 0);
  auto refused = parse_mov_any(grown);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), parse_mov(grown, false).error());

  const Bytes gen1 = write_mov_gen1({gen1_scene({"wait"})});
  // Gen-1 tables are unpacked too, and they keep version 0.
  auto packed_gen1 = parse_mov_any(fixtures::lzss_encode(gen1));
  ASSERT_TRUE(packed_gen1) << error_of(packed_gen1);
  EXPECT_EQ(packed_gen1->version, 0u);
  EXPECT_TRUE(packed_gen1->was_compressed);
}

TEST(MovTable, NothingFitsGivesTheRawVersionReadersError) {
  auto empty = parse_mov_any(Bytes{});
  // Neither input fits either reader. The error is the version 1/2 reader's size message, with the
  // actual byte count.
  EXPECT_EQ(error_of(empty), "invalid format: MOV buffer too small: 0 bytes (need >= 530)");
  auto noise = parse_mov_any(Bytes{9, 0, 0, 0, 1, 2, 3});
  EXPECT_EQ(error_of(noise), "invalid format: MOV buffer too small: 7 bytes (need >= 530)");
}

TEST(Vsd, HeaderAndPackStartCode) {
  // The 8-byte header plus a skip of 16 puts the payload at 24, and the MPEG-1 pack header found
  // there is 12 bytes.
  const Bytes ok = fixtures::write_vsd(16, fixtures::mpeg1_pack_header());
  auto info = parse_vsd(ok);
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(*info, (VsdInfo{24, 12, 16, true}));

  const Bytes bare = fixtures::write_vsd(0, {});
  auto header = parse_vsd_header(bare);
  ASSERT_TRUE(header);
  // parse_vsd_header accepts an empty payload. parse_vsd also requires the pack start code, so it
  // refuses this file.
  EXPECT_EQ(*header, (VsdInfo{8, 0, 0, false}));
  EXPECT_EQ(parse_vsd(bare).error().message(),
            "invalid format: VSD payload at offset 0x8 does not start with MPEG-1 Pack Header "
            "(00 00 01 BA)");

  Bytes far = bare;
  // A skip of 0xFFFFFFFF plus the 8-byte header is 4294967303, formed without wraparound, which
  // exceeds the 8-byte file.
  far[4] = far[5] = far[6] = far[7] = 0xFF;
  EXPECT_EQ(parse_vsd(far).error().message(),
            "invalid format: VSD skip range 4294967303 exceeds file size 8");
  EXPECT_EQ(parse_vsd_header(Bytes{'V', 'S', 'D', '1', 0, 0, 0}).error().message(),
            "invalid format: VSD buffer too small: 7 bytes");
  // The magic is compared byte for byte, so a lowercase 'v' fails, and the message lists the four
  // bytes in hex.
  EXPECT_EQ(parse_vsd_header(Bytes{'v', 'S', 'D', 0x0A, 0, 0, 0, 0}).error().message(),
            "invalid format: invalid VSD magic: [76, 53, 44, 0A]");
  // Three payload bytes are too few for the start code.
  EXPECT_FALSE(parse_vsd_header(fixtures::write_vsd(0, {0, 0, 1}))->has_pack_header);
}

}  // namespace
}  // namespace quorel
