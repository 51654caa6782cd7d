/*
 * Checks how describe_save_file classifies one save-folder file from an optional name and its
 * bytes, what its JSON looks like, and how save_file_slot reads a slot number from a name. Flag
 * files and snapshot JSON are built with the fixtures, so their sizes and fields are known in
 * advance. Each table row pairs an input with one of three results: the exact JSON, the expected
 * fields, or no description at all, which is what an unrecognised file gets.
 */
#include "runtime/save_description.h"

#include <gtest/gtest.h>

#include "fixtures/snapshot/save_file_fixtures.h"
#include "fixtures/snapshot/vm_state_fixtures.h"
#include "runtime/slot_snapshot/runtime_save_snapshot.h"

namespace quorel {
namespace {

using fixtures::FlagFileParts;

// Copies the characters as they are, so JSON text can stand in for a file's contents.
Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A flag file that carries only a script name; the first test relies on it being 280 bytes long.
Bytes empty_flag_file(std::string_view name) {
  FlagFileParts parts;
  parts.name = name;
  return fixtures::flag_file(parts);
}

// Snapshot JSON with a fixed profile and a host part, so the expected comment text (pc and
// profile) is known. Version 1 is described in full, while the rows below expect version 2 to be
// marked incomplete, with an empty title and comment.
Bytes snapshot_bytes(std::uint32_t version, std::string_view script, std::uint64_t pc) {
  RuntimeSaveSnapshot snap;
  snap.version = version;
  snap.state = fixtures::minimal_vm_state();
  snap.state.profile = EngineProfile::VarneEngineReview;
  snap.state.script_name = script;
  snap.state.pc = pc;
  snap.host.emplace().current_dialogue = "hello";
  return text_bytes(snap.to_json());
}

// Folds a missing description and the JSON into one optional string, so each row compares whole
// outputs with a single EXPECT_EQ.
std::optional<std::string> describe(std::optional<std::string_view> name, const Bytes& bytes) {
  const auto d = describe_save_file(name, bytes);
  if (!d) return std::nullopt;
  return d->to_json();
}

TEST(SaveDescription, DocumentedExamplesByteExact) {
  const Bytes flag280 = empty_flag_file("start.mes");
  // The expected JSON below spells out this size, so it is checked first.
  ASSERT_EQ(flag280.size(), 280u);
  struct Row {
    const char* what;
    std::optional<std::string_view> name;
    Bytes bytes;
    std::optional<std::string> json;
  };
  // Rows worth noting: the same 280 bytes under notes.txt are not a save, so the name picks the
  // kind. SaveData bytes that do not parse still get their slot from the name, but come out
  // incomplete with an empty title and comment. The slot 0 flag file is shared and titled System
  // Flags.
  const Row rows[] = {
      {"system flags", "FLAG000", flag280,
       R"({"comment":"0 sysvars, 0 flag8, 0 flag16, 0 globals","complete":true,)"
       R"("engine":"quorel","format":"FLAG","has_thumbnail":false,"script":"start.mes",)"
       R"("shared":true,"size":280,"slot":0,"subtitle":"","timestamp":"","title":"System Flags"})"},
      {"thumbnail", "thm003", Bytes(76800, 0x7F),
       R"({"comment":"76800 bytes BGRA thumbnail","complete":true,"engine":"quorel",)"
       R"("format":"SaveThumbnail","has_thumbnail":true,"script":"","shared":false,"size":76800,)"
       R"("slot":3,"subtitle":"","timestamp":"","title":"Thumbnail 3"})"},
      {"snapshot", "snapshot_012.json", snapshot_bytes(1, "ev_01.mes", 0x1a2b), std::nullopt},
      {"unparsable SaveData", "SAVEDATA001.DAT", Bytes{1, 2, 3},
       R"({"comment":"","complete":false,"engine":"quorel","format":"SaveData",)"
       R"("has_thumbnail":false,"script":"","shared":false,"size":3,"slot":1,"subtitle":"",)"
       R"("timestamp":"","title":""})"},
      {"read-message bits", "onemes.dat", Bytes{0xFF, 0x01},
       R"({"comment":"2 bytes read-message bitset","complete":true,"engine":"quorel",)"
       R"("format":"OneMesBitset","has_thumbnail":false,"script":"","shared":true,"size":2,)"
       R"("slot":null,"subtitle":"","timestamp":"","title":"Read Text History"})"},
      {"not a save file", "notes.txt", flag280, std::nullopt},
  };
  for (const Row& row : rows) {
    // The snapshot's size depends on the length of the generated JSON, so its expectation is
    // assembled below instead of written out.
    if (std::string_view(row.what) == "snapshot") continue;  // checked below
    EXPECT_EQ(describe(row.name, row.bytes), row.json) << row.what;
  }
  // The size is spliced in from the same bytes, and pc 0x1a2b appears in the comment in lower-case
  // hex.
  EXPECT_EQ(describe("snapshot_012.json", snapshot_bytes(1, "ev_01.mes", 0x1a2b)),
            R"({"comment":"pc=0x1a2b, profile=VarneEngineReview","complete":true,)"
            R"("engine":"quorel","format":"VmSnapshot","has_thumbnail":false,)"
            R"("script":"ev_01.mes","shared":false,"size":)" +
                std::to_string(snapshot_bytes(1, "ev_01.mes", 0x1a2b).size()) +
                R"(,"slot":12,"subtitle":"","timestamp":"","title":"Slot 12"})");
}

TEST(SaveDescription, KindsByNameAndContents) {
  FlagFileParts parts;
  parts.name = "\x82\xA0.mes";
  parts.sysvars = {VmValue::of_int(1), VmValue::of_int(2)};
  parts.flag8 = {1, 2, 3};
  parts.flag16 = {7};
  parts.globals = {VmValue::of_str(std::string_view("x"))};
  const Bytes flag = fixtures::flag_file(parts);
  const Bytes v1 = snapshot_bytes(1, "a.mes", 255);
  const Bytes v2 = snapshot_bytes(2, "a.mes", 255);
  const Bytes table =
      fixtures::save_data_file({{0x00010002u, {VmValue::of_int(5)}}, {0xFFFF0000u, {}}});
  struct Row {
    const char* what;
    std::optional<std::string_view> name;
    const Bytes* bytes;
    bool described;
    std::string format;
    std::optional<std::int32_t> slot;
    bool shared;
    std::string title;
    std::string comment;
    bool complete;
    std::string script;
    bool has_thumbnail;
  };
  // 100 bytes cannot hold a flag file. Under a flag name they are still called FLAG but marked
  // incomplete; without a name they are not described at all.
  const Bytes short_flag(100, 0);
  const Bytes thm7(7, 0);
  const Bytes empty;
  const Bytes junk = text_bytes("{not json");
  // Parsable contents win over the name: snapshot JSON saved as FLAG001 is a VmSnapshot for slot
  // 1. Unnamed files that parse get the title Slot 0 but no slot. A name whose digits overflow
  // loses its slot yet keeps the kind its prefix gives. Slot 0 is shared both for SaveData, titled
  // Save Metadata, and for a broken snapshot. The script name's bytes come back re-encoded, not as
  // stored.
  const Row rows[] = {
      {"flag slot 5", "saves/FLAG005", &flag, true, "FLAG", 5, false, "Slot 5",
       "2 sysvars, 3 flag8, 1 flag16, 1 globals", true, "\xE3\x81\x82.mes", false},
      {"flag too short", "flag007.dat", &short_flag, true, "FLAG", 7, false, "", "", false, "",
       false},
      {"flag without a name", std::nullopt, &flag, true, "FLAG", std::nullopt, false, "Slot 0",
       "2 sysvars, 3 flag8, 1 flag16, 1 globals", true, "\xE3\x81\x82.mes", false},
      {"short without a name", std::nullopt, &short_flag, false, "", std::nullopt, false, "", "",
       false, "", false},
      {"snapshot without a name", std::nullopt, &v1, true, "VmSnapshot", std::nullopt, false,
       "Slot 0", "pc=0xff, profile=VarneEngineReview", true, "a.mes", false},
      {"snapshot version 2", "snapshot_012.json", &v2, true, "VmSnapshot", 12, false, "", "", false,
       "", false},
      {"broken snapshot", "C:\\save\\snapshot_000.json", &junk, true, "VmSnapshot", 0, true, "", "",
       false, "", false},
      {"snapshot text under a flag name", "FLAG001", &v1, true, "VmSnapshot", 1, false, "Slot 1",
       "pc=0xff, profile=VarneEngineReview", true, "a.mes", false},
      {"thumbnail of 7 bytes", "thm003", &thm7, true, "SaveThumbnail", 3, false, "Thumbnail 3",
       "7 bytes BGRA thumbnail", false, "", true},
      {"empty thumbnail", "THM004.dat", &empty, true, "SaveThumbnail", 4, false, "Thumbnail 4",
       "0 bytes BGRA thumbnail", false, "", false},
      {"save data", "savedata001.dat", &table, true, "SaveData", 1, false, "SaveData 1",
       "2 metadata records", true, "", false},
      {"shared save data", "SaveData000.dat", &table, true, "SaveData", 0, true, "Save Metadata",
       "2 metadata records", true, "", false},
      {"overflowing digits", "flag99999999999", &flag, true, "FLAG", std::nullopt, false, "Slot 0",
       "2 sysvars, 3 flag8, 1 flag16, 1 globals", true, "\xE3\x81\x82.mes", false},
      {"empty onemes", "ONEMES.DAT", &empty, true, "OneMesBitset", std::nullopt, true,
       "Read Text History", "0 bytes read-message bitset", true, "", false},
      {"empty unnamed", std::nullopt, &empty, false, "", std::nullopt, false, "", "", false, "",
       false},
      {"notes", "notes.txt", &empty, false, "", std::nullopt, false, "", "", false, "", false},
      {"flag without digits", "flag.dat", &flag, false, "", std::nullopt, false, "", "", false, "",
       false},
  };
  for (const Row& row : rows) {
    const auto d = describe_save_file(row.name, *row.bytes);
    ASSERT_EQ(d.has_value(), row.described) << row.what;
    if (!d) continue;
    EXPECT_EQ(d->format, row.format) << row.what;
    EXPECT_EQ(d->slot, row.slot) << row.what;
    EXPECT_EQ(d->shared, row.shared) << row.what;
    EXPECT_EQ(d->title, row.title) << row.what;
    EXPECT_EQ(d->comment, row.comment) << row.what;
    EXPECT_EQ(d->complete, row.complete) << row.what;
    EXPECT_EQ(d->script, row.script) << row.what;
    EXPECT_EQ(d->has_thumbnail, row.has_thumbnail) << row.what;
    EXPECT_EQ(d->size, row.bytes->size()) << row.what;
  }
}

// Keys come out in byte order, from comment to title, even when only script and format are set.
TEST(SaveDescription, JsonKeysInByteOrderAndTextSafe) {
  SaveFileDescription d;
  d.script = "\x82\xA0\"";  // not UTF-8: replaced, never thrown
  d.format = "FLAG";
  const std::string json = d.to_json();
  EXPECT_TRUE(json.starts_with(R"({"comment":)")) << json;
  EXPECT_TRUE(json.ends_with(R"("title":""})")) << json;
  // Each of the two invalid bytes becomes its own three-byte replacement sequence, and the quote
  // after them is backslash-escaped.
  EXPECT_NE(json.find("\"script\":\"\xEF\xBF\xBD\xEF\xBF\xBD\\\"\""), std::string::npos) << json;
}

// The rows give the rules: the prefix is matched without regard to case and must start the last
// path component, after either kind of slash. SaveData needs its .dat, digits are required and a
// minus sign is refused. Values above INT32_MAX give no slot.
TEST(SaveDescription, SlotFromName) {
  const std::pair<const char*, std::optional<std::int32_t>> rows[] = {
      {"FLAG000", 0},
      {"flag12.dat", 12},
      {"dir/sub\\SaveData034.dat", 34},
      {"thm9", 9},
      {"snapshot_2147483647.json", INT32_MAX},
      {"snapshot_2147483648.json", std::nullopt},
      {"savedata001", std::nullopt},
      {"snapshot_.json", std::nullopt},
      {"flag-1", std::nullopt},
      {"onemes.dat", std::nullopt},
      {"xflag001", std::nullopt},
  };
  for (const auto& [name, slot] : rows) EXPECT_EQ(save_file_slot(name), slot) << name;
}

}  // namespace
}  // namespace quorel
