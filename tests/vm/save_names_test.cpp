#include "vm/save_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace quorel {
namespace {

TEST(SaveNames, NumberedNamesTakeThreeDigitsAtLeast) {
  EXPECT_EQ(flag_file_name(7), "FLAG007");
  EXPECT_EQ(flag_file_name(kSystemSlot), "FLAG000");
  EXPECT_EQ(flag_file_name(kQuickSaveSlot), "FLAG900");
  EXPECT_EQ(flag_file_name(-3), "FLAG000");
  EXPECT_EQ(flag_file_name(12345), "FLAG12345");
  EXPECT_EQ(save_data_file_name(12), "SaveData012.dat");
  EXPECT_EQ(save_data_file_name(-1), "SaveData000.dat");
  EXPECT_EQ(thumbnail_file_name(3), "thm003");
  EXPECT_EQ(thumbnail_file_name(-8), "thm000");
  EXPECT_EQ(snapshot_file_name(0), "snapshot_000.json");
  EXPECT_EQ(snapshot_file_name(900), "snapshot_900.json");
  EXPECT_EQ(snapshot_file_name(4294967295u), "snapshot_4294967295.json");
}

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
  for (std::string_view other : {"onemes.dat", "flag.dat", "savedata7", "snapshot_7.dat",
                                 "thm7.json", "flag7.dat.bak", "xflag7"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(parse_numbered_save_name(other), std::nullopt);
  }
  EXPECT_TRUE(is_save_file_name(std::string(kOneMesFileName)));
  EXPECT_TRUE(is_save_file_name("SAVE\\OneMes.DAT"));
}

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
