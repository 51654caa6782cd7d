/*
 * Tests of the archive reader: opening the fixed and variable index layouts, reading stored and
 * LZSS-packed entries, decoding and normalizing names, finding entries, and the exact error texts
 * for broken or truncated files. Archives come from the fixture writer, either as temporary files
 * or as byte buffers, and most checks run once per layout through the parameterized suite. Opening
 * a file and opening the same bytes in memory are expected to give the same entries and the same
 * errors. The boolean passed to open and open_bytes turns entry unpacking on or off.
 */
#include "arc/archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "arc/file_io.h"
#include "common/overwrite_buffer.h"
#include "fixtures/arc/arc_writer.h"
#include "fixtures/arc/game_dir.h"
#include "fixtures/arc/lzss_encoder.h"
#include "fixtures/platform/watched_files.h"

namespace quorel {
namespace {

using fixtures::ArcFixtureEntry;
using fixtures::packed_entry;
using fixtures::plain_entry;
using fixtures::to_bytes;

using fixtures::kFixed;
using fixtures::kVarlen;

// Repeats one short phrase up to n bytes, so the LZSS encoder finds long matches and a packed
// entry comes out smaller than its data.
Bytes text_data(std::size_t n) {
  Bytes out;
  const std::string_view s = "scene text, scene text, more scene text; ";
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(s[i % s.size()]));
  return out;
}

// Each test in this suite runs once per layout listed in the instantiation below, writing its
// archives into a fresh temporary game directory.
class ArchiveLayoutTest : public ::testing::TestWithParam<ArchiveLayout> {
 protected:
  fixtures::TempGameDir dir;
};

TEST_P(ArchiveLayoutTest, OpensReadsPlainAndPackedEntries) {
  const Bytes big = text_data(3000);
  const auto path =
      dir.write_arc("a.arc", GetParam(),
                    {plain_entry("BGM\\title.ogg", to_bytes("OggS-data")),
                     packed_entry("scene/s01.mes", big), plain_entry("empty.bin", {})});
  auto arc = MountedArchive::open(path, true);
  ASSERT_TRUE(arc.ok()) << arc.error().message();
  EXPECT_EQ(arc->layout(), GetParam());
  EXPECT_EQ(arc->file_length(), std::filesystem::file_size(path));
  ASSERT_EQ(arc->entries().size(), 3u);
  const ArchiveEntry& first = arc->entries()[0];
  EXPECT_EQ(first.display_name(), "BGM\\title.ogg");
  EXPECT_EQ(Bytes(first.raw_name().begin(), first.raw_name().end()), to_bytes("BGM\\title.ogg"));
  // The lookup key upper-cases ASCII letters and turns backslashes into slashes, while the raw
  // name keeps the bytes as written.
  EXPECT_EQ(first.lookup_key(), "BGM/TITLE.OGG");
  EXPECT_TRUE(arc->has_packed_entries());

  // Lookup normalizes the query the same way, so mixed case and a backslash still find the entry
  // stored as "scene/s01.mes".
  const ArchiveEntry* e = arc->find("scene\\S01.MES");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->unpacked_size, big.size());
  EXPECT_LT(e->stored_size, big.size());
  auto unpacked = arc->read(*e);
  ASSERT_TRUE(unpacked.ok()) << unpacked.error().message();
  EXPECT_EQ(*unpacked, big);
  // The raw read answers the stored bytes, which must equal the fixture encoder's output for the
  // same data.
  auto raw = arc->read_raw(*e);
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(*raw, fixtures::lzss_encode(big));

  // A bare file name with no directory finds the entry through its base name.
  auto ogg = arc->read(*arc->find("title.ogg"));
  ASSERT_TRUE(ogg.ok());
  EXPECT_EQ(*ogg, to_bytes("OggS-data"));
  auto empty = arc->read(*arc->find("EMPTY.BIN"));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

// Entry reads, unpacking and whole-file reads write their buffers once:
// every read finds the memory as allocated, and the bytes are the same
// whatever it held. QUOREL_ENTRY_READ_ROUNDS=n tries more archives.
TEST_P(ArchiveLayoutTest, ReadsWriteTheirBuffersOnce) {
  // Three rounds by default; a value that atoi reads as 0 or less runs none.
  const char* rounds_env = std::getenv("QUOREL_ENTRY_READ_ROUNDS");
  const int rounds = rounds_env ? std::atoi(rounds_env) : 3;
  // A fixed seed makes every run build the same archives.
  std::mt19937 rng(47);
  for (int round = 0; round < rounds; ++round) {
    std::vector<Bytes> data;
    std::vector<ArcFixtureEntry> entries;
    for (int i = 0; i < 6; ++i) {
      // Sizes run from 4 to 20003 bytes, so every entry holds at least the four signature bytes
      // written below.
      Bytes d(4 + rng() % 20000);
      // Small alphabets give the packer references to make; stored entries
      // start with a signature, so they are never taken for packed ones.
      for (auto& b : d) b = static_cast<std::uint8_t>(i % 2 == 0 ? rng() : rng() % 8);
      if (i % 2 == 0) std::memcpy(d.data(), "RIFF", 4);
      const std::string name = "e" + std::to_string(i) + ".bin";
      entries.push_back(i % 2 == 0 ? plain_entry(name, d) : packed_entry(name, d));
      data.push_back(std::move(d));
    }
    auto memory = std::make_shared<MemoryGameFiles>();
    memory->add("/g/a.arc", fixtures::write_arc(GetParam(), entries));
    memory->add("/g/loose.bin", data[0]);
    std::vector<Bytes> first_reads;
    // Each archive is read under two fill patterns, and the results must match across them, so no
    // read can depend on what its buffer held before.
    for (const std::uint8_t pattern : {0xA5, 0x5A}) {
      SCOPED_TRACE(testing::Message() << "round " << round << " pattern " << int{pattern});
      const overwrite_fill::ScopedPattern fill(pattern);
      const auto watched = std::make_shared<fixtures::WatchedGameFiles>(memory);
      auto arc = MountedArchive::open("/g/a.arc", true, watched);
      ASSERT_TRUE(arc.ok()) << arc.error().message();
      // Reads made while opening the index are dropped, so only entry reads and the whole-file
      // read face the pattern check.
      watched->forget_reads();
      std::vector<Bytes> reads;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const ArchiveEntry& e = arc->entries()[i];
        auto raw = arc->read_raw(e);
        auto read = arc->read(e);
        ASSERT_TRUE(raw.ok() && read.ok());
        EXPECT_EQ(*raw, entries[i].stored);
        EXPECT_EQ(*read, data[i]);
        reads.push_back(std::move(read).value());
      }
      auto whole = read_whole_file(*watched, "/g/loose.bin");
      ASSERT_TRUE(whole.ok());
      EXPECT_EQ(*whole, data[0]);
      EXPECT_TRUE(watched->every_read_found(pattern));

      // The same archive held in memory.
      auto in_memory = MountedArchive::open_bytes(fixtures::write_arc(GetParam(), entries), true);
      ASSERT_TRUE(in_memory.ok());
      for (std::size_t i = 0; i < entries.size(); ++i) {
        auto read = in_memory->read(in_memory->entries()[i]);
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(*read, reads[i]);
      }
      // The first pattern's reads become the reference for the second.
      if (first_reads.empty()) {
        first_reads = reads;
      } else {
        EXPECT_EQ(reads, first_reads);
      }
    }
  }
}

TEST_P(ArchiveLayoutTest, DecodesShiftJisNames) {
  // "画像" in Shift_JIS.
  const std::string sjis = "\x89\xE6\x91\x9C.png";
  const auto path = dir.write_arc("a.arc", GetParam(), {plain_entry(sjis, to_bytes("BMxx"))});
  auto arc = MountedArchive::open(path, false);
  ASSERT_TRUE(arc.ok()) << arc.error().message();
  // The display name is the UTF-8 form of the Shift_JIS bytes, while raw_name still returns the
  // original bytes.
  EXPECT_EQ(arc->entries()[0].display_name(), "\xE7\x94\xBB\xE5\x83\x8F.png");
  EXPECT_EQ(Bytes(arc->entries()[0].raw_name().begin(), arc->entries()[0].raw_name().end()), to_bytes(sjis));
  // Lookup by the UTF-8 form works too, with the ASCII extension in another case.
  EXPECT_NE(arc->find("\xE7\x94\xBB\xE5\x83\x8F.PNG"), nullptr);
}

// Instances are named by archive_layout_name, so a failure reports the layout it ran under.
INSTANTIATE_TEST_SUITE_P(Layouts, ArchiveLayoutTest, ::testing::Values(kFixed, kVarlen),
                         [](const auto& info) {
                           return std::string(archive_layout_name(info.param));
                         });

TEST(ArchiveOpenTest, FixedLayoutIsTriedFirst) {
  // 14 fixed records whose first name field, read as a 14-byte variable
  // table, is also a sound variable index: the fixed reading must win.
  std::vector<ArcFixtureEntry> entries;
  entries.push_back(
      plain_entry("\xFE"
                  "A",
                  to_bytes("first")));  // stored bytes 01 43
  for (int i = 1; i < 14; ++i)
    entries.push_back(plain_entry("e" + std::to_string(i), to_bytes("x")));
  Bytes bytes = fixtures::write_arc(kFixed, entries);
  // The first stored name byte is 1, the value the variable reading also sees at the start of its
  // 14-byte table.
  ASSERT_EQ(bytes[4], 1);
  // This byte lies after the first name's terminator, so the fixed reading of the name stays the
  // same while the variable reading gains a record offset.
  bytes[4 + 13] = 0x20;  // past the name's terminator: variable record offset 0x20
  // The patched bytes must really parse both ways, or the test would not show which reading wins.
  auto varlen_view = read_varlen_index(ByteView(bytes).subspan(4, 14), bytes.size());
  ASSERT_TRUE(varlen_view.has_value()) << "the bytes also read as a variable index";
  ASSERT_EQ(varlen_view->entries.size(), 1u);

  // With both readings possible, the open must choose the fixed layout and return all 14 entries.
  auto arc = MountedArchive::open_bytes(bytes, false);
  ASSERT_TRUE(arc.ok()) << arc.error().message();
  EXPECT_EQ(arc->layout(), kFixed);
  ASSERT_EQ(arc->entries().size(), 14u);
  EXPECT_EQ(*arc->read(*arc->find("e13")), to_bytes("x"));
}

TEST(ArchiveNameTest, TransformsMatchTheExamples) {
  // A 260-byte field holding only two set bytes before its zeros decodes to a two-letter name.
  Bytes field(260, 0);
  field[0] = 0x44;
  field[1] = 0x44;
  EXPECT_EQ(name_from_fixed_field(field), to_bytes("AB"));
  // The fixture scrambler and the reader's unscrambler must round-trip a name that has slashes and
  // a dot.
  EXPECT_EQ(unscramble_entry_name(Bytes{0x3F, 0x41}), to_bytes("AB"));
  EXPECT_EQ(name_from_fixed_field(fixtures::fixed_name_field("x/y.z")), to_bytes("x/y.z"));
  EXPECT_EQ(unscramble_entry_name(fixtures::scramble_entry_name("x/y.z")), to_bytes("x/y.z"));
}

TEST(ArchiveNameTest, NormalizeEntryName) {
  // Cases show that leading "./" segments and repeated slashes are dropped, while ".." and inner
  // "." segments stay, and that only ASCII letters change case, so the non-ASCII bytes pass
  // through as they are.
  const std::pair<const char*, const char*> cases[] = {
      {"Bgm\\A.ogg", "BGM/A.OGG"},
      {".\\se//click.ogg", "SE/CLICK.OGG"},
      {"//./a", "A"},
      {"../x", "../X"},
      {"a/./b/../c", "A/./B/../C"},
      {"\xC3\xA9t\xC3\xA9.png", "\xC3\xA9T\xC3\xA9.PNG"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_entry_name(in), out) << in;
}

// Two entries share the key BGM/A.OGG: an exact key finds the first one in archive order, and a
// bare base name finds the entry whose full key sorts first.
TEST(ArchiveLookupTest, FullKeyThenFirstSortedBaseName) {
  auto arc = MountedArchive::open_bytes(
      fixtures::write_arc(kFixed, {plain_entry("Bgm\\A.ogg", to_bytes("first")),
                                   plain_entry("BGM/a.OGG", to_bytes("second")),
                                   plain_entry("SE/CLICK.OGG", to_bytes("se")),
                                   plain_entry("BGM/CLICK.OGG", to_bytes("bgm"))}),
      false);
  ASSERT_TRUE(arc.ok()) << arc.error().message();
  const auto read = [&](const char* name) -> std::string {
    const ArchiveEntry* e = arc->find(name);
    if (e == nullptr) return "<none>";
    auto b = arc->read(*e);
    return b ? std::string(b->begin(), b->end()) : b.error().message();
  };
  EXPECT_EQ(read("bgm/a.ogg"), "first");
  EXPECT_EQ(read("a.ogg"), "first");
  // BGM/CLICK.OGG sorts before SE/CLICK.OGG, so the base name finds it even though it comes later
  // in the archive.
  EXPECT_EQ(read("click.ogg"), "bgm");
  // A query with a directory that matches no key gets no base-name fallback.
  EXPECT_EQ(read("sys/click.ogg"), "<none>");
  EXPECT_EQ(read(".\\se//click.ogg"), "se");
  EXPECT_EQ(read("missing.ogg"), "<none>");
  // An archive opened from bytes has no source path.
  EXPECT_EQ(arc->source_path(), nullptr);
}

TEST(ArchiveReadTest, CompressedFlagAndSignatures) {
  const Bytes packed_text = fixtures::lzss_encode(text_data(40));
  ArcFixtureEntry short_plain = plain_entry("short.bin", text_data(10));
  // Stored 10 bytes but declared 40: with unpacking on, the size mismatch forces an unpack, and
  // that fails.
  short_plain.unpacked_size = 40;
  // Equal sizes: LZSS output of exactly its own length is unpacked.
  ArcFixtureEntry self_sized;
  self_sized.name = "self.bin";
  self_sized.stored = {0x00, 0xEE, 0xF0};  // unpacks to three zero bytes
  self_sized.unpacked_size = 3;
  ArcFixtureEntry not_lzss = plain_entry("plain.bin", to_bytes("abc"));  // unpacks to 2 bytes
  const Bytes bytes =
      fixtures::write_arc(kVarlen, {short_plain, plain_entry("img.bmp", to_bytes("BM\x00\xEE\xF0")),
                                    plain_entry("snd.ogg", to_bytes("OggS")), self_sized, not_lzss,
                                    plain_entry("png.png", Bytes{0x89, 0x50, 0x4E, 0x47})});
  auto off = MountedArchive::open_bytes(bytes, false);
  ASSERT_TRUE(off.ok());
  auto r = off->read(*off->find("short.bin"));
  ASSERT_TRUE(r.ok());
  // With unpacking off, the stored bytes come back whatever the recorded sizes say.
  EXPECT_EQ(*r, text_data(10)) << "flag off: stored bytes whatever the sizes say";

  auto on = MountedArchive::open_bytes(bytes, true);
  ASSERT_TRUE(on.ok());
  auto mismatch = on->read(*on->find("short.bin"));
  ASSERT_FALSE(mismatch.ok());
  EXPECT_EQ(mismatch.error().kind, ArchiveError::Kind::Lzss);
  // The stored bytes after "BM" are the same three bytes that unpack to zeros in self.bin, yet the
  // BMP signature keeps this entry as stored.
  EXPECT_EQ(*on->read(*on->find("img.bmp")), to_bytes("BM\x00\xEE\xF0"));
  EXPECT_EQ(*on->read(*on->find("snd.ogg")), to_bytes("OggS"));
  EXPECT_EQ(*on->read(*on->find("self.bin")), Bytes(3, 0));
  // Equal sizes here keep the stored bytes, because these bytes unpack to 2 bytes rather than to
  // their own length.
  EXPECT_EQ(*on->read(*on->find("plain.bin")), to_bytes("abc"));
  EXPECT_EQ(*on->read(*on->find("png.png")), (Bytes{0x89, 0x50, 0x4E, 0x47}));
  (void)packed_text;
}

// One malformed archive: a label for failure output, its bytes, and the exact message expected
// from opening it.
struct BrokenCase {
  const char* what;
  Bytes bytes;
  std::string message;
};

// The four bytes of v, least significant first, as the count field at the start of an archive.
Bytes le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// Takes the bytes by value, so the caller's buffer keeps its original contents.
Bytes with(Bytes b, std::size_t at, std::uint8_t v) {
  b[at] = v;
  return b;
}

std::vector<BrokenCase> broken_cases() {
  const Bytes fixed = fixtures::write_arc(
      kFixed, {plain_entry("a.txt", to_bytes("hello")), plain_entry("b.txt", to_bytes("world"))});
  // The message texts below show that this archive begins with the value 18 and holds 4 header
  // bytes, 18 table bytes and 5 data bytes.
  const Bytes varlen = fixtures::write_arc(kVarlen, {plain_entry("a.txt", to_bytes("hello"))});
  const std::string varlen_head =
      "unrecognized or encrypted .arc header (u32=0x00000012, file_size=";
  Bytes varlen_extra = varlen;
  // 19 declares one more table byte than the record uses.
  varlen_extra[0] = 0x13;  // one byte left over after the last record
  ArcFixtureEntry inside = plain_entry("a.txt", to_bytes("hello"));
  // An offset of 4 points into the index rather than past it, which the open must refuse.
  inside.data_offset_field = 4;  // inside the index area
  ArcFixtureEntry past_end = plain_entry("a.txt", to_bytes("hello"));
  // One byte more than the 5 stored bytes, so the range ends past the file.
  past_end.stored_size_field = 6;
  return {
      {"3-byte file", {1, 2, 3}, "invalid archive format: archive too small (3 bytes)"},
      {"8 zero bytes", Bytes(8, 0),
       "invalid archive format: unrecognized or encrypted .arc header (u32=0x00000000, "
       "file_size=8)"},
      {"fixed record with an empty name falls to the variable layout", with(fixed, 4 + 272, 0),
       "invalid archive format: unrecognized or encrypted .arc header (u32=0x00000002, "
       "file_size=" +
           std::to_string(fixed.size()) + ")"},
      {"variable table with a byte left over", varlen_extra,
       "invalid archive format: unrecognized or encrypted .arc header (u32=0x00000013, "
       "file_size=" +
           std::to_string(varlen.size()) + ")"},
      {"variable record running past the table", with(varlen, 4, 6),
       "invalid archive format: " + varlen_head + std::to_string(varlen.size()) + ")"},
      {"data offset inside the fixed index", fixtures::write_arc(kFixed, {inside}),
       "invalid archive format: unrecognized or encrypted .arc header (u32=0x00000001, "
       "file_size=" +
           std::to_string(4 + 272 + 5) + ")"},
      {"data offset inside the variable index", fixtures::write_arc(kVarlen, {inside}),
       "invalid archive format: " + varlen_head + std::to_string(4 + 18 + 5) + ")"},
      {"entry range past the file", fixtures::write_arc(kVarlen, {past_end}),
       "invalid archive format: " + varlen_head + std::to_string(4 + 18 + 5) + ")"},
      {"huge count", le32(0xFFFFFFFF),
       "invalid archive format: unrecognized or encrypted .arc header (u32=0xffffffff, "
       "file_size=4)"},
  };
}

TEST(ArchiveOpenTest, BrokenFilesGiveTheirTexts) {
  fixtures::TempGameDir dir;
  // Each broken case is checked twice, from a file and from memory, and both paths must give the
  // same error, not just the same text.
  for (const BrokenCase& c : broken_cases()) {
    const auto path = dir.write("broken.arc", c.bytes);
    auto from_file = MountedArchive::open(path, true);
    ASSERT_FALSE(from_file.ok()) << c.what;
    EXPECT_EQ(from_file.error().message(), c.message) << c.what;
    auto from_memory = MountedArchive::open_bytes(c.bytes, true);
    ASSERT_FALSE(from_memory.ok()) << c.what;
    EXPECT_EQ(from_memory.error(), from_file.error()) << c.what;
  }
}

TEST(ArchiveOpenTest, EmptyArchiveAndMissingFile) {
  // A count of 0 opens as an empty archive in the fixed layout, and any lookup, even of an empty
  // name, finds nothing.
  auto empty = MountedArchive::open_bytes(le32(0), true);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->layout(), kFixed);
  EXPECT_TRUE(empty->entries().empty());
  EXPECT_EQ(empty->find("anything"), nullptr);
  EXPECT_EQ(empty->find(""), nullptr);

  fixtures::TempGameDir dir;
  auto missing = MountedArchive::open(dir.path("nope.arc"), true);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, ArchiveError::Kind::Io);
  // Opening a directory fails with the same I/O kind as a missing file.
  auto directory = MountedArchive::open(dir.root(), true);
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error().kind, ArchiveError::Kind::Io);
}

TEST(ArchiveReadTest, FileShorterAfterOpeningIsAnIoError) {
  fixtures::TempGameDir dir;
  const auto path = dir.write_arc(
      "a.arc", kFixed,
      {plain_entry("a.txt", to_bytes("hello")), plain_entry("b.txt", to_bytes("world"))});
  auto arc = MountedArchive::open(path, false);
  ASSERT_TRUE(arc.ok());
  // Cutting 3 bytes removes the tail of the last entry's data, so the first entry still reads and
  // the second hits end of file.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 3);
  auto first = arc->read(*arc->find("a.txt"));
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, to_bytes("hello"));
  auto second = arc->read(*arc->find("b.txt"));
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), ArchiveError::unexpected_eof());
  EXPECT_EQ(second.error().message(), "I/O error: unexpected end of file");
  // A copy shares the index and sees the same file.
  MountedArchive copy = *arc;
  EXPECT_EQ(copy.find("a.txt"), arc->find("a.txt"));
  ASSERT_NE(copy.source_path(), nullptr);
  EXPECT_EQ(*copy.source_path(), path);
}

TEST(ArchiveReadTest, EntryRangeBeyondRecordedLengthIsRefused) {
  // An index built by hand (as another caller may) with a range past the file.
  ArchiveIndex index;
  index.entries.emplace_back(index.names, to_bytes("x.bin"), "x.bin", "X.BIN", 10, 20, 20);
  // The entry starts at offset 10 and covers 20 bytes, so it ends at 30, past the 16 bytes
  // recorded; the range is refused when read, not when built.
  auto arc = MountedArchive::build_index(Bytes(16, 0), std::move(index), 16, kFixed, false);
  auto r = arc.read_raw(arc.entries()[0]);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(),
            "invalid archive format: entry 'x.bin' range 10..30 exceeds archive size 16");
}

TEST(ArchiveReadTest, PrefixReadsOnlyTheFirstBytes) {
  auto arc = MountedArchive::open_bytes(
      fixtures::write_arc(kFixed, {plain_entry("a.txt", to_bytes("hello world"))}), true);
  ASSERT_TRUE(arc.ok());
  EXPECT_EQ(*arc->read_prefix(arc->entries()[0], 4), to_bytes("hell"));
  // A prefix longer than the entry gives back the whole 11 bytes.
  EXPECT_EQ(*arc->read_prefix(arc->entries()[0], 400), to_bytes("hello world"));
}

TEST(ResourceKindTest, FromArchiveName) {
  // The table shows matching that ignores case and any directory prefix: "data2" is music but
  // "data02" is data, "voice01" is voice but "voice_01" is extra, and an empty or bare ".arc" name
  // is extra.
  const std::pair<const char*, ResourceKind> cases[] = {
      {"Data2.ARC", ResourceKind::Music},     {"bgm_data2.arc", ResourceKind::Music},
      {"data02.arc", ResourceKind::Data},     {"voice01.arc", ResourceKind::Voice},
      {"sys_se.arc", ResourceKind::Effect},   {"voice_01.arc", ResourceKind::Extra},
      {"graphic.arc", ResourceKind::Layer},   {"image.arc", ResourceKind::Extra},
      {"MES.arc", ResourceKind::Script},      {"x\\script.arc", ResourceKind::Script},
      {"sub/movie.arc", ResourceKind::Movie}, {"rmt", ResourceKind::Layer},
      {".arc", ResourceKind::Extra},          {"", ResourceKind::Extra},
      {"EFFECT3.ARC", ResourceKind::Effect},  {"chip.arc", ResourceKind::Layer},
  };
  for (const auto& [name, kind] : cases) {
    EXPECT_EQ(from_archive_name(name), kind) << name;
  }
  EXPECT_EQ(resource_kind_name(ResourceKind::Layer), "Layer");
  EXPECT_EQ(resource_kind_name(ResourceKind::Extra), "Extra");
}

TEST(ArchiveErrorTest, DisplayTexts) {
  // Each factory's text is a fixed prefix naming its kind, followed by the given detail.
  EXPECT_EQ(ArchiveError::io("x").message(), "I/O error: x");
  EXPECT_EQ(ArchiveError::invalid_format("x").message(), "invalid archive format: x");
  EXPECT_EQ(ArchiveError::lzss("x").message(), "LZSS decompression error: x");
  EXPECT_EQ(ArchiveError::not_found("Layer:bg01.png").message(), "entry not found: Layer:bg01.png");
  EXPECT_EQ(ArchiveError::invalid_ini("x").message(), "invalid INI configuration: x");
}

}  // namespace
}  // namespace quorel
