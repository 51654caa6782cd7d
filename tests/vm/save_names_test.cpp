/*
 * Checks how a slot number becomes each kind of save file name, how a script's file number is
 * clamped, and how a stored name, with or without a directory, is recognised and read back to its
 * kind and digits. Names built by the writers are fed to the readers, so both sides must keep
 * agreeing on prefixes, suffixes and padding.
 */
#include "vm/save_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace quorel {
namespace {

// Digits are zero-padded to three characters, with the minus sign counted among them, so -1 gives
// -01 and -100 stays -100. Wider numbers such as 1234 or INT32_MIN are written in full and never
// cut.
TEST(SaveNames, NumberedNamesTakeThreeCharactersAtLeastWithTheirSign) {
  struct Case {
    std::int32_t slot;
    const char* flag;
    const char* save_data;
    const char* thumbnail;
    const char* snapshot;
  };
  const Case cases[] = {
      {7, "FLAG007", "SaveData007.dat", "thm007", "snapshot_007.json"},
      {kSystemSlot, "FLAG000", "SaveData000.dat", "thm000", "snapshot_000.json"},
      {kQuickSaveSlot, "FLAG900", "SaveData900.dat", "thm900", "snapshot_900.json"},
      {5, "FLAG005", "SaveData005.dat", "thm005", "snapshot_005.json"},
      {1234, "FLAG1234", "SaveData1234.dat", "thm1234", "snapshot_1234.json"},
      {-1, "FLAG-01", "SaveData-01.dat", "thm-01", "snapshot_-01.json"},
      {-5, "FLAG-05", "SaveData-05.dat", "thm-05", "snapshot_-05.json"},
      {-7, "FLAG-07", "SaveData-07.dat", "thm-07", "snapshot_-07.json"},
      {-100, "FLAG-100", "SaveData-100.dat", "thm-100", "snapshot_-100.json"},
      {INT32_MAX, "FLAG2147483647", "SaveData2147483647.dat", "thm2147483647",
       "snapshot_2147483647.json"},
      {INT32_MIN, "FLAG-2147483648", "SaveData-2147483648.dat", "thm-2147483648",
       "snapshot_-2147483648.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(flag_file_name(c.slot), c.flag);
    EXPECT_EQ(save_data_file_name(c.slot), c.save_data);
    EXPECT_EQ(thumbnail_file_name(c.slot), c.thumbnail);
    EXPECT_EQ(snapshot_file_name(c.slot), c.snapshot);
  }
}

// Every negative number clamps to 0, even INT32_MIN, so a clamped -3 then names slot 000.
TEST(SaveNames, ScriptsCountANegativeNumberAs0) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {7, 7}, {0, 0}, {-3, 0}, {INT32_MIN, 0}, {INT32_MAX, INT32_MAX}};
  for (const auto& [given, used] : cases) EXPECT_EQ(script_file_number(given), used) << given;
  EXPECT_EQ(flag_file_name(script_file_number(-3)), "FLAG000");
}

// The digits come back as the text found in the name, leading zeros kept, so slot 5 reads as 005.
// The path with both kinds of separator is passed through save_file_key before parsing.
TEST(SaveNames, EveryWrittenNameReadsBackAsItsKindAndSlot) {
  struct Case {
    std::string name;
    SaveFileKind kind;
    std::string_view digits;
  };
  const Case cases[] = {
      {flag_file_name(kQuickSaveSlot), SaveFileKind::Flag, "900"},
      {save_data_file_name(5), SaveFileKind::SaveData, "005"},
      {thumbnail_file_name(41), SaveFileKind::Thumbnail, "041"},
      {snapshot_file_name(kSystemSlot), SaveFileKind::Snapshot, "000"},
      {"flag7.dat", SaveFileKind::Flag, "7"},
      {"thm12.dat", SaveFileKind::Thumbnail, "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(is_save_file_name(c.name));
    const std::string key = save_file_key("C:\\saves/" + c.name);
    const auto parsed = parse_numbered_save_name(key);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->kind, c.kind);
    EXPECT_EQ(parsed->digits, c.digits);
  }
  // A prefix without digits, a wrong or extra suffix, or anything before the prefix gives no
  // parsed name.
  for (std::string_view other : {"onemes.dat", "flag.dat", "savedata7", "snapshot_7.dat",
                                 "thm7.json", "flag7.dat.bak", "xflag7"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(parse_numbered_save_name(other), std::nullopt);
  }
  EXPECT_TRUE(is_save_file_name(std::string(kOneMesFileName)));
  EXPECT_TRUE(is_save_file_name("SAVE\\OneMes.DAT"));
}

// Case is ignored, and so is any directory before a / or \, but a trailing separator is refused.
// flag and thm take an optional .dat, SaveData needs .dat, snapshot_ needs digits and .json, and
// the digit run may be longer than any int32.
TEST(SaveFileName, Recognised) {
  const std::pair<std::string_view, bool> cases[] = {
      {"onemes.dat", true},      {"ONEMES.DAT", true},         {"FLAG000", true},
      {"flag7.dat", true},       {"flag99999999999", true},    {"flag", false},
      {"flag.dat", false},       {"flag01.json", false},       {"flag01x", false},
      {"thm003", true},          {"thm003.dat", true},         {"thm", false},
      {"SaveData001.dat", true}, {"SAVEDATA001.DAT", true},    {"savedata001", false},
      {"savedata.dat", false},   {"snapshot_012.json", true},  {"snapshot_.json", false},
      {"snapshot_012", false},   {"saves/sub\\FLAG001", true}, {"C:\\saves\\thm001", true},
      {"FLAG001/", false},       {"notes.txt", false},         {"", false},
      {"onemes.dat.bak", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(is_save_file_name(name), expected) << name;
}

}  // namespace
}  // namespace quorel
