// Procedures, menu groups and unhandled-syscall counts.
#include <gtest/gtest.h>

#include "read_helpers.h"
#include "vm/snapshot/vm_records_json.h"

namespace quorel {
namespace {

using testing::accepts;
using testing::read_whole;

using testing::write_with;

// Builds a one-entry procs object whose key is inserted verbatim, so a row can vary only the key
// text. An escape sequence passed in stays an escape in the JSON.
std::string proc_text(const char* key) {
  return std::string("{\"") + key +
         R"(":{"proc_id":1,"script_name":"a","start_pc":2,"end_pc":3,"arg_count":0}})";
}

// Map keys must be literal strict integer text within i32. Leading zeros, plus, fraction,
// exponent, `-0`, spaces, escapes, the empty key and out-of-range values are refused. Records take
// object or exact-length array forms, and unknown record keys are skipped.
TEST(MapRecordsJson, AcceptsAndRefuses) {
  struct Row {
    const char* what;
    bool (*read)(std::string_view);
    std::string text;
    bool accepted;
  };
  auto procs = [](std::string_view t) { return accepts(t, read_procs_json); };
  auto groups = [](std::string_view t) { return accepts(t, read_menu_groups_json); };
  auto counts = [](std::string_view t) { return accepts(t, read_unhandled_syscalls_json); };
  const char* kEntry = R"({"choice_id":1,"script_name":"m","start_pc":1,"end_pc":2,"label":"L"})";
  const Row rows[] = {
      {"empty procs", procs, "{}", true},
      {"key -2147483648", procs, proc_text("-2147483648"), true},
      {"key 2147483647", procs, proc_text("2147483647"), true},
      {"key 0", procs, proc_text("0"), true},
      {"key 04", procs, proc_text("04"), false},
      {"key +4", procs, proc_text("+4"), false},
      {"key 4.0", procs, proc_text("4.0"), false},
      {"key 4e0", procs, proc_text("4e0"), false},
      {"key -0", procs, proc_text("-0"), false},
      {"key 2147483648", procs, proc_text("2147483648"), false},
      {"key space before", procs, proc_text(" 4"), false},
      {"key space after", procs, proc_text("4 "), false},
      {"key escape", procs, proc_text("\\u0034"), false},
      {"key empty", procs, proc_text(""), false},
      {"procs null", procs, "null", false},
      {"procs array", procs, "[]", false},
      {"proc array form", procs, R"({"1":[1,"a",2,3,0]})", true},
      {"proc 4 elements", procs, R"({"1":[1,"a",2,3]})", false},
      {"proc 6 elements", procs, R"({"1":[1,"a",2,3,0,0]})", false},
      {"proc extra key", procs,
       R"({"1":{"x":null,"proc_id":1,"script_name":"a","start_pc":2,"end_pc":3,"arg_count":0}})",
       true},
      {"proc missing key", procs,
       R"({"1":{"proc_id":1,"script_name":"a","start_pc":2,"end_pc":3}})", false},
      {"proc negative count", procs,
       R"({"1":{"proc_id":1,"script_name":"a","start_pc":2,"end_pc":3,"arg_count":-1}})", false},
      {"proc null name", procs,
       R"({"1":{"proc_id":1,"script_name":null,"start_pc":2,"end_pc":3,"arg_count":0}})", false},

      {"empty groups", groups, "{}", true},
      {"empty group", groups, R"({"4":[]})", true},
      {"group entry", groups, std::string(R"({"4":[)") + kEntry + "]}", true},
      {"group null", groups, R"({"4":null})", false},
      {"group object", groups, std::string(R"({"4":)") + kEntry + "}", false},
      {"entry label twice", groups,
       R"({"4":[{"choice_id":1,"script_name":"m","start_pc":1,"end_pc":2,"label":"L","label":"M"}]})",
       false},
      {"entry array", groups, R"({"4":[[1,"m",1,2,"L"]]})", true},
      {"entry 4 elements", groups, R"({"4":[[1,"m",1,2]]})", false},

      {"empty counts", counts, "[]", true},
      {"counts", counts, "[[[3,1],2],[[1,9],1],[[3,1],5]]", true},
      {"count max", counts, "[[[0,0],18446744073709551615]]", true},
      {"counts null", counts, "null", false},
      {"counts object", counts, "{}", false},
      {"count negative", counts, "[[[0,0],-1]]", false},
      {"pair of three", counts, "[[[0,0,0],1]]", false},
      {"pair of one", counts, "[[[0],1]]", false},
      {"no count", counts, "[[[0,0]]]", false},
      {"extra element", counts, "[[[0,0],1,2]]", false},
      {"pair as object", counts, R"([[{"category":0,"subcmd":0},1]])", false},
      {"element as object", counts, R"([{"pair":[0,0],"count":1}])", false},
      {"category too big", counts, "[[[2147483648,0],1]]", false},
  };
  // The row's description and text are printed on failure, so a wrong outcome points to its row.
  for (const Row& row : rows) {
    EXPECT_EQ(row.read(row.text), row.accepted) << row.what << ": " << row.text;
  }
}

// Keys are inserted out of order to check that output follows numeric value: -5, -1, 2, 10. Plain
// string order would put `10` before `2`.
TEST(MapRecordsJson, KeysComeOutInNumericOrder) {
  ProcMap procs;
  // The five values fill `proc_id`, `script_name`, `start_pc`, `end_pc` and `arg_count` in that
  // order, matching the array form.
  for (const std::int32_t id : {10, -5, 2, -1}) procs[id] = {id, "s", 1, 2, 3};
  const std::string text = write_with(write_procs_json, procs);
  EXPECT_TRUE(text.starts_with(R"({"-5":{"proc_id":-5,"script_name":"s","start_pc":1,"end_pc":2)"))
      << text;
  EXPECT_LT(text.find("\"-1\":"), text.find("\"2\":"));
  EXPECT_LT(text.find("\"2\":"), text.find("\"10\":"));
  EXPECT_EQ(read_whole(text, read_procs_json), procs);

  MenuGroupMap groups;
  groups[10] = {};
  groups[2] = {{1, "m", 1, 2, "L"}};
  groups[-5] = {};
  EXPECT_EQ(write_with(write_menu_groups_json, groups),
            R"({"-5":[],"2":[{"choice_id":1,"script_name":"m","start_pc":1,"end_pc":2,)"
            R"("label":"L"}],"10":[]})");
  // Empty procs and groups are written as `{}`, but empty unhandled counts as `[]`, since that
  // record is a list of triples.
  EXPECT_EQ(write_with(write_procs_json, ProcMap{}), "{}");
  EXPECT_EQ(write_with(write_menu_groups_json, MenuGroupMap{}), "{}");
  EXPECT_EQ(write_with(write_unhandled_syscalls_json, UnhandledSyscallMap{}), "[]");
}

// A repeated key inside a map object is not refused: the later value replaces the earlier one. Key
// `7` ends with the entry listing `b`, and output is still sorted.
TEST(MapRecordsJson, AnyKeyOrderAndTheLastDuplicateWins) {
  const auto groups =
      read_whole(R"({"7":[],"3":[[1,"m",1,2,"a"]],"7":[[2,"m",3,4,"b"]]})", read_menu_groups_json);
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->size(), 2u);
  EXPECT_EQ(groups->begin()->first, 3);
  EXPECT_EQ(groups->at(7), (std::vector<MenuEntry>{{2, "m", 3, 4, "b"}}));
  EXPECT_EQ(write_with(write_menu_groups_json, *groups).substr(0, 5), R"({"3":)");

  // The key and the record's own id may differ; both stay as read.
  const auto procs = read_whole(R"({"4":[9,"a",1,1,1],"4":[8,"b",2,2,2]})", read_procs_json);
  ASSERT_TRUE(procs);
  EXPECT_EQ(*procs, (ProcMap{{4, ProcDescriptor{8, "b", 2, 2, 2}}}));
}

// A repeated pair keeps its last count, 5 over 2 for `[3,1]`. Pairs sort by category, then subcmd,
// with signed compare, so `-1` comes first, and a zero count is kept.
TEST(MapRecordsJson, UnhandledCountsSortAndKeepTheLast) {
  const auto counts = read_whole("[[[3,1],2],[[1,9],1],[[3,1],5],[[-1,5],7],[[0,0],0]]",
                                 read_unhandled_syscalls_json);
  ASSERT_TRUE(counts);
  const UnhandledSyscallMap expected{{{-1, 5}, 7}, {{0, 0}, 0}, {{1, 9}, 1}, {{3, 1}, 5}};
  EXPECT_EQ(*counts, expected);
  EXPECT_EQ(write_with(write_unhandled_syscalls_json, *counts),
            "[[[-1,5],7],[[0,0],0],[[1,9],1],[[3,1],5]]");
}

}  // namespace
}  // namespace quorel
