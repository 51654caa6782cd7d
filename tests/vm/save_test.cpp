/*
 * Pins the byte formats of the save files: a little-endian cursor that refuses to read past its
 * data, the tagged value record, the flag-state file with its name field and five counted
 * sections, the metadata table keyed by group and entry, the one-mes bitset and thumbnail sizes.
 * Writers are compared byte for byte with ByteBuilder output, and readers are fed cut, oversized
 * or unknown input whose error text, offsets included, is checked. Counts and lengths are refused
 * above 16777216 and read when equal to it.
 */
#include "vm/save.h"

#include <gtest/gtest.h>

#include <climits>

#include "fixtures/script/byte_builder.h"
#include "vm/vm_rig.h"

namespace quorel {
namespace {

using fixtures::ByteBuilder;

using testing::I;
using testing::S;

// Every refusal here must be InvalidSaveData; the detail is the message without the invalid save
// data prefix that message() adds.
std::string save_error(const VmError& e) {
  EXPECT_EQ(e.kind, VmError::Kind::InvalidSaveData);
  return e.detail;
}

TEST(ByteCursor, ReadsLittleEndianAndStopsAtTheEnd) {
  const Bytes data = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  ByteCursor c(data);
  EXPECT_EQ(*c.read_u16(), 0x0201);
  EXPECT_EQ(*c.read_u32(), 0x06050403u);
  // After six bytes the cursor is at the end, so a 2-byte read fails, naming the offset in hex and
  // the total, and the position stays at 6.
  auto r = c.read_u16();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(),
            "invalid save data: unexpected EOF reading 2 bytes at 0x6 (total 6)");
  EXPECT_EQ(c.position(), 6u);

  // A cursor may start at an offset. A 4-byte read from 3 consumes nothing, so 3 bytes can still
  // be read after it, and a zero-byte read at the end succeeds.
  ByteCursor mid(data, 3);
  auto b = mid.read_bytes(4);
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(save_error(b.error()), "unexpected EOF reading 4 bytes at 0x3 (total 6)");
  EXPECT_EQ(mid.position(), 3u);
  EXPECT_EQ(mid.read_bytes(3)->size(), 3u);
  EXPECT_TRUE(mid.read_bytes(0).ok());

  // From UINT64_MAX - 1 the end of a 4-byte read would pass 2^64; this is reported as a length
  // overflow rather than EOF, and the cursor does not move.
  ByteCursor far(data, UINT64_MAX - 1);
  auto o = far.read_u32();
  ASSERT_FALSE(o.ok());
  EXPECT_EQ(save_error(o.error()), "length overflow at 0xfffffffffffffffe");
  EXPECT_EQ(far.position(), UINT64_MAX - 1);
}

struct ValueCase {
  const char* name;
  Bytes bytes;
  std::optional<VmValue> value;
  std::string error;
  std::uint64_t end;  // cursor position afterwards
};

// A record is a 12-byte header of tag, an int field and a payload length, then the payload. Tag 0
// yields the int and still skips its payload. Tag 1 ignores the int field and yields the payload
// minus one trailing NUL, so abc\0\0 keeps one NUL. An unknown tag is refused after its payload is
// read (end 14), while an over-limit length or a short payload leaves the cursor at 12.
TEST(SerializedValue, Read) {
  const ValueCase cases[] = {
      {"int", ByteBuilder().value(0, -7, 0, "").build(), I(-7), "", 12},
      {"int with a payload", ByteBuilder().value(0, 5, 3, "xyz").build(), I(5), "", 15},
      {"str with one NUL", ByteBuilder().value(1, 9, 4, std::string_view("abc\0", 4)).build(),
       S("abc"), "", 16},
      {"str without NUL", ByteBuilder().value(1, 0, 3, "abc").build(), S("abc"), "", 15},
      {"str with two NULs", ByteBuilder().value(1, 0, 5, std::string_view("abc\0\0", 5)).build(),
       VmValue::of_str(std::string_view("abc\0", 4)), "", 17},
      {"empty str", ByteBuilder().value(1, 0, 0, "").build(), S(""), "", 12},
      {"tag 2 after its payload", ByteBuilder().value(2, 0, 2, "zz").build(), std::nullopt,
       "unknown SerializedValue tag 2", 14},
      {"negative tag", ByteBuilder().value(-1, 0, 0, "").build(), std::nullopt,
       "unknown SerializedValue tag -1", 12},
      {"length over the limit", ByteBuilder().value(1, 0, 16777217, "").build(), std::nullopt,
       "SerializedValue string length 16777217 exceeds safety limit", 12},
      {"length at the limit, data missing", ByteBuilder().value(1, 0, 16777216, "").build(),
       std::nullopt, "unexpected EOF reading 16777216 bytes at 0xc (total 12)", 12},
      {"short header", ByteBuilder().le32(1).le32(0).build(), std::nullopt,
       "unexpected EOF reading 4 bytes at 0x8 (total 8)", 8},
      {"short payload", ByteBuilder().value(1, 0, 10, "ab").build(), std::nullopt,
       "unexpected EOF reading 10 bytes at 0xc (total 14)", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteCursor cur(c.bytes);
    auto r = SerializedValue::read(cur);
    if (c.value) {
      ASSERT_TRUE(r.ok()) << r.error().message();
      EXPECT_EQ(*r, *c.value);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(save_error(r.error()), c.error);
    }
    EXPECT_EQ(cur.position(), c.end);
  }
}

// Ints are written with a zero length and no payload; strings with a zero int field and their
// bytes, with no NUL added to ab or to the empty string.
TEST(SerializedValue, WriteIsExact) {
  Bytes out;
  SerializedValue::write(I(-2), out);
  SerializedValue::write(S("ab"), out);
  SerializedValue::write(S(""), out);
  EXPECT_EQ(out, ByteBuilder().value(0, -2, 0, "").value(1, 0, 2, "ab").value(1, 0, 0, "").build());
}

// A string ending in NUL gets one extra NUL when written, 12 + 2 + 1 = 15 bytes for a\0, which the
// reader's single strip removes so the value comes back whole.
TEST(SerializedValue, ValuesEndingInNulSurviveASaveAndLoad) {
  const VmValue values[] = {VmValue::of_str(std::string_view("a\0", 2)),
                            VmValue::of_str(std::string_view("\0\0", 2)),
                            VmValue::of_str(std::string_view("\0", 1))};
  for (const VmValue& v : values) {
    Bytes out;
    SerializedValue::write(v, out);
    EXPECT_EQ(out.size(), 12 + v.str_bytes().size() + 1);
    ByteCursor c(out);
    EXPECT_EQ(*SerializedValue::read(c), v);
  }
}

FlagStateFile sample_flags() {
  FlagStateFile f;
  f.name = "main.mes";
  f.sysvars = {I(1), S("ab")};
  f.flag8 = {1, 2};
  f.flag16 = {0x1234};
  f.globals = {};
  f.mem_buf = {9};
  return f;
}

TEST(FlagStateFile, WriteIsExact) {
  // The layout is the 260-byte name field, then sysvars as counted value records, flag8 as counted
  // bytes, flag16 as counted 16-bit words, globals as counted records and mem_buf as counted
  // bytes.
  const Bytes expected = ByteBuilder()
                             .name_field("main.mes")
                             .le32(2)
                             .int_value(1)
                             .str_value("ab")
                             .le32(2)
                             .u8(1)
                             .u8(2)
                             .le32(1)
                             .le16(0x1234)
                             .le32(0)
                             .le32(1)
                             .u8(9)
                             .build();
  EXPECT_EQ(sample_flags().write(), expected);
}

TEST(FlagStateFile, RoundTrip) {
  const FlagStateFile f = sample_flags();
  auto r = FlagStateFile::parse(f.write());
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(*r, f);

  FlagStateFile jp;
  jp.name = "\xe3\x81\x82.mes";  // stored as Shift_JIS, read back as UTF-8
  const Bytes bytes = jp.write();
  // U+3042 takes three bytes in UTF-8 but two, 82 A0, in the field.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), (Bytes{0x82, 0xA0, '.', 'm', 'e', 's'}));
  EXPECT_EQ(FlagStateFile::parse(bytes)->name, jp.name);
}

TEST(FlagStateFile, NameField) {
  // A character Shift_JIS lacks becomes a numeric reference.
  FlagStateFile emoji;
  emoji.name = "a\xf0\x9f\x98\x80";
  // U+1F600 is written as its decimal reference, which parses back as plain text.
  EXPECT_EQ(FlagStateFile::parse(emoji.write())->name, "a&#128512;");

  // 300 bytes of Shift_JIS keep their first 259; the split character decodes
  // to U+FFFD.
  FlagStateFile long_name;
  for (int i = 0; i < 150; ++i) long_name.name += "\xe3\x81\x82";
  const Bytes bytes = long_name.write();
  // 150 two-byte characters make 300 bytes; 259 are kept, so byte 259 holds the NUL, and kept byte
  // 258 is 0x82, the lead byte of the 130th character without its second byte.
  EXPECT_EQ(bytes[258], 0x82);
  EXPECT_EQ(bytes[259], 0x00);
  std::string expected;
  for (int i = 0; i < 129; ++i) expected += "\xe3\x81\x82";
  expected += "\xef\xbf\xbd";
  EXPECT_EQ(FlagStateFile::parse(bytes)->name, expected);

  // A field with no NUL gives a name of all 260 bytes.
  Bytes full = fixtures::empty_flag_file(std::string(260, 'n'));
  EXPECT_EQ(FlagStateFile::parse(full)->name, std::string(260, 'n'));
}

TEST(FlagStateFile, EmptySectionsAndTrailingBytes) {
  // An empty file is 260 name bytes plus five zero counts, 280 bytes in all; a byte past the last
  // section is ignored.
  Bytes file = fixtures::empty_flag_file("x");
  ASSERT_EQ(file.size(), 280u);
  file.push_back(0xEE);
  auto r = FlagStateFile::parse(file);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->name, "x");
  EXPECT_TRUE(r->sysvars.empty() && r->flag8.empty() && r->flag16.empty() && r->globals.empty() &&
              r->mem_buf.empty());
}

TEST(FlagStateFile, Refusals) {
  // Counts of the five sections; the one at `bad` is replaced.
  auto with_count = [](int bad, std::uint32_t count) {
    ByteBuilder b;
    b.name_field("x");
    for (int i = 0; i < 5; ++i) b.le32(i == bad ? count : 0);
    return b.build();
  };
  struct Case {
    const char* name;
    Bytes file;
    std::string error;
  };
  // Offsets follow the layout, with the five counts at 0x104 to 0x114. With sysvar_count at the
  // limit, the first value header is wanted at 0x118 = 280. With flag8_len at the limit, its bytes
  // are wanted at 0x10c, after two counts. With flag16 cut, the second word is wanted at 0x112,
  // after one word.
  const Case cases[] = {
      {"no name field", Bytes(259, 0), "unexpected EOF reading 260 bytes at 0x0 (total 259)"},
      {"name field only", Bytes(260, 0), "unexpected EOF reading 4 bytes at 0x104 (total 260)"},
      {"sysvars", with_count(0, 16777217), "sysvar_count 16777217 exceeds safety limit"},
      {"flag8", with_count(1, 16777217), "flag8_len 16777217 exceeds safety limit"},
      {"flag16", with_count(2, 0xFFFFFFFF), "flag16_count 4294967295 exceeds safety limit"},
      {"globals", with_count(3, 16777217), "global_count 16777217 exceeds safety limit"},
      {"mem_buf", with_count(4, 16777217), "mem_buf_len 16777217 exceeds safety limit"},
      {"sysvars at the limit", with_count(0, 16777216),
       "unexpected EOF reading 4 bytes at 0x118 (total 280)"},
      {"flag8 at the limit", with_count(1, 16777216),
       "unexpected EOF reading 16777216 bytes at 0x10c (total 280)"},
      {"flag16 cut", ByteBuilder().name_field("").le32(0).le32(0).le32(2).le16(1).build(),
       "unexpected EOF reading 2 bytes at 0x112 (total 274)"},
      {"bad global",
       ByteBuilder().name_field("").le32(0).le32(0).le32(0).le32(1).value(3, 0, 0, "").build(),
       "unknown SerializedValue tag 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = FlagStateFile::parse(c.file);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(save_error(r.error()), c.error);
  }
}

TEST(SaveMetadataTable, StoreOperations) {
  SaveMetadataTable t;
  // A key joins the low 16 bits of group and entry, group high, so 1,2 and 0x10001,0x10002 collide
  // and the second put replaces the first; -1 becomes 0xFFFF in either half.
  t.put(1, 2, {I(1)});
  t.put(0x10001, 0x10002, {I(2)});  // the same key 0x00010002
  ASSERT_EQ(t.records.size(), 1u);
  EXPECT_EQ(t.records.begin()->first, 0x00010002u);
  EXPECT_EQ(*t.get(1, 2), (std::vector<VmValue>{I(2)}));
  EXPECT_EQ(t.get(1, 3), nullptr);
  EXPECT_EQ(SaveMetadataTable::key(-1, -1), 0xFFFFFFFFu);
  EXPECT_EQ(SaveMetadataTable::key(0xFFFF, 0), 4294901760u);

  // put keeps at most 4096 values of a longer list.
  t.put(2, 0, std::vector<VmValue>(5000, I(7)));
  EXPECT_EQ(t.get(2, 0)->size(), 4096u);

  SaveMetadataTable g;
  g.put(0xFFFF, 2, {I(1)});
  g.put(1, 0, {I(1)});
  g.put(0xFFFF, 0, {});
  // group_entries lists entry numbers in ascending order and masks its group too, so -1 finds the
  // 0xFFFF group; drop_empty then removes the record with no values.
  EXPECT_EQ(g.group_entries(0xFFFF), (std::vector<std::uint16_t>{0, 2}));
  EXPECT_EQ(g.group_entries(-1), (std::vector<std::uint16_t>{0, 2}));
  EXPECT_TRUE(g.group_entries(5).empty());
  g.drop_empty();
  EXPECT_EQ(g.group_entries(0xFFFF), (std::vector<std::uint16_t>{2}));
  g.clear_group(0x1FFFF);  // only the low 16 bits of the group count
  EXPECT_TRUE(g.group_entries(0xFFFF).empty());
  EXPECT_NE(g.get(1, 0), nullptr);
  // remove masks its entry as well, so 0x10000 removes entry 0.
  g.remove(1, 0x10000);
  EXPECT_EQ(g.get(1, 0), nullptr);
  g.remove(1, 0);  // removing nothing is fine
}

TEST(SaveMetadataTable, WriteIsExactAndRoundTrips) {
  SaveMetadataTable t;
  t.put(1, 2, {I(3)});
  t.put(0, 5, {S("a")});
  // After the record count, records follow in ascending key order, 5 before 0x10002, each as key,
  // value count and values; an empty table is just a zero count.
  const Bytes expected = ByteBuilder()
                             .le32(2)
                             .le32(5)
                             .le32(1)
                             .str_value("a")
                             .le32(0x10002)
                             .le32(1)
                             .int_value(3)
                             .build();
  EXPECT_EQ(t.write(), expected);
  EXPECT_EQ(*SaveMetadataTable::parse(expected), t);
  EXPECT_EQ(SaveMetadataTable().write(), (Bytes{0, 0, 0, 0}));
}

TEST(SaveMetadataTable, ParseTakesFileRecordsWholeAndKeepsTheLaterDuplicate) {
  ByteBuilder b;
  // Parsing keeps all 5000 values where put would keep 4096, and key 7 appears twice, the second
  // record winning.
  b.le32(3).le32(7).le32(1).int_value(1).le32(9).le32(5000);
  for (int i = 0; i < 5000; ++i) b.int_value(i);
  b.le32(7).le32(1).int_value(2).u8(0xEE);  // trailing byte ignored
  auto r = SaveMetadataTable::parse(b.build());
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->records.size(), 2u);
  EXPECT_EQ(r->records.at(7), (std::vector<VmValue>{I(2)}));
  EXPECT_EQ(r->records.at(9).size(), 5000u);
}

TEST(SaveMetadataTable, Refusals) {
  // Each refusal comes at a different read: a cut record count, an over-limit record count or
  // value count, a missing key at 0x4, a missing value count at 0x8, and a second value header at
  // 0x18 = 4 + 4 + 4 + 12.
  const std::pair<Bytes, std::string> cases[] = {
      {Bytes{0, 0, 0}, "unexpected EOF reading 4 bytes at 0x0 (total 3)"},
      {ByteBuilder().le32(16777217).build(), "SaveData record_count 16777217 exceeds safety limit"},
      {ByteBuilder().le32(16777216).build(), "unexpected EOF reading 4 bytes at 0x4 (total 4)"},
      {ByteBuilder().le32(1).le32(0).le32(16777217).build(),
       "SaveData value_count 16777217 exceeds safety limit"},
      {ByteBuilder().le32(1).le32(0).build(), "unexpected EOF reading 4 bytes at 0x8 (total 8)"},
      {ByteBuilder().le32(1).le32(0).le32(2).int_value(1).build(),
       "unexpected EOF reading 4 bytes at 0x18 (total 24)"},
      {ByteBuilder().le32(1).le32(0).le32(1).value(1, 0, 16777217, "").build(),
       "SerializedValue string length 16777217 exceeds safety limit"},
  };
  for (const auto& [bytes, error] : cases) {
    auto r = SaveMetadataTable::parse(bytes);
    ASSERT_FALSE(r.ok()) << error;
    EXPECT_EQ(save_error(r.error()), error);
  }
  EXPECT_TRUE(SaveMetadataTable::parse(Bytes{0, 0, 0, 0})->records.empty());
}

TEST(OneMesBitset, Set) {
  OneMesBitset b;
  // Bit n goes to byte n / 8 at bit n % 8, low bit first, so 9 sets 0x02 in byte 1 and 15 sets
  // 0x80 there. Negative ids change nothing, and 0x8000000 lies past the largest id the set grows
  // to, so the size stays 2.
  b.set(-1);
  EXPECT_TRUE(b.bytes.empty());
  b.set(0);
  EXPECT_EQ(b.bytes, (Bytes{0x01}));
  b.set(9);
  EXPECT_EQ(b.bytes, (Bytes{0x01, 0x02}));
  b.set(15);
  EXPECT_EQ(b.bytes, (Bytes{0x01, 0x82}));
  b.set(0x8000000);
  EXPECT_EQ(b.bytes.size(), 2u);
  b.set(INT32_MIN);
  EXPECT_EQ(b.bytes.size(), 2u);

  OneMesBitset top;
  top.set(kOneMesMaxBit);
  ASSERT_EQ(top.bytes.size(), 16777216u);
  EXPECT_EQ(top.bytes.back(), 0x80);

  // A longer loaded bitset takes ids above the growth limit.
  OneMesBitset loaded;
  // With 0x1000001 bytes already present, id 0x8000000 falls in byte 0x1000000 at bit 0 and is set
  // without growing.
  loaded.bytes.resize(0x1000001, 0);
  loaded.set(0x8000000);
  EXPECT_EQ(loaded.bytes[0x1000000], 0x01);
}

TEST(Thumbnail, Create) {
  // The pixel buffer must hold width × height × 4 bytes, 160 × 120 × 4 = 76800 here; zero by zero
  // with no bytes passes.
  auto ok = Thumbnail::create(160, 120, Bytes(76800, 1));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->width, 160u);
  EXPECT_EQ(ok->height, 120u);
  EXPECT_EQ(ok->pixels.size(), 76800u);
  EXPECT_TRUE(Thumbnail::create(0, 0, {}).ok());

  auto short_buf = Thumbnail::create(160, 120, Bytes(76799, 1));
  ASSERT_FALSE(short_buf.ok());
  EXPECT_EQ(short_buf.error().message(),
            "invalid save data: thumbnail byte len 76799 != expected 76800 (160x120x4)");
  // 0xFFFFFFFF squared times 4 does not fit in 64 bits and is refused as overflow. 0x80000000 ×
  // 0x7FFFFFFF × 4 = 2^64 − 2^33 does fit, so that case fails only the length check.
  auto overflow = Thumbnail::create(0xFFFFFFFF, 0xFFFFFFFF, {});
  ASSERT_FALSE(overflow.ok());
  EXPECT_EQ(save_error(overflow.error()), "thumbnail dimensions overflow");
  auto big = Thumbnail::create(0x80000000, 0x7FFFFFFF, {});
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(save_error(big.error()),
            "thumbnail byte len 0 != expected 18446744065119617024 (2147483648x2147483647x4)");
}

}  // namespace
}  // namespace quorel
