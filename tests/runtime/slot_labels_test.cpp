#include <gtest/gtest.h>

#include "fixtures/snapshot/save_file_fixtures.h"
#include "screen_test_support.h"

namespace quorel {
namespace {

namespace fs = std::filesystem;
using testing::TestGame;

std::optional<std::string> snapshot_label(std::int32_t slot, std::string_view json) {
  return snapshot_slot_label(slot, as_bytes(json));
}

TEST(SlotLabels, FromSnapshots) {
  struct Case {
    std::string json;
    std::optional<std::string> label;
  };
  const Case cases[] = {
      {R"({"host":{"current_dialogue":"Fourteen chars"},"state":{"script_name":"a.mes"}})",
       "Slot 03 - Fourteen cha\xE2\x80\xA6"},
      {R"({"host":{"current_dialogue":"  Twelve chars  "}})", "Slot 03 - Twelve chars"},
      {R"({"host":{"current_dialogue":"\u3042\u3044\u3046\u3048\u304a\u304b\u304d\u304f\u3051\u3053\u3055\u3057\u3059"}})",
       "Slot 03 - \xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B"
       "\xE3\x81\x8D\xE3\x81\x8F\xE3\x81\x91\xE3\x81\x93\xE3\x81\x95\xE3\x81\x97\xE2\x80\xA6"},
      {R"({"host":{"current_dialogue":" "},"state":{"script_name":"a.mes"}})", "Slot 03 - a.mes"},
      {R"({"state":{"script_name":""}})", "Slot 03 [Saved]"},
      {R"({"version":1})", "Slot 03 [Saved]"},
      {"[1,2,3]  \n", "Slot 03 [Saved]"},
      // The pointers name one place only.
      {R"({"host":{"current_dialogue":7},"state":{"script_name":"a.mes"}})", "Slot 03 - a.mes"},
      {R"({"host":[{"current_dialogue":"x"}]})", "Slot 03 [Saved]"},
      {R"({"host":{"inner":{"current_dialogue":"x"}}})", "Slot 03 [Saved]"},
      {R"({"current_dialogue":"x","script_name":"y"})", "Slot 03 [Saved]"},
      // A repeated member counts with its last value.
      {R"({"host":{"current_dialogue":"a","current_dialogue":"b"}})", "Slot 03 - b"},
      {R"({"host":{"current_dialogue":"a"},"host":5})", "Slot 03 [Saved]"},
      {R"({"host":{"current_dialogue":"a","current_dialogue":null}})", "Slot 03 [Saved]"},
      // Not one JSON value.
      {R"({"host":)", std::nullopt},
      {R"({"host":{}} trailing)", std::nullopt},
      {"", std::nullopt},
      {"{\"host\":{\"current_dialogue\":\"\xFF\"}}", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(snapshot_label(3, c.json), c.label) << c.json;
  EXPECT_EQ(snapshot_label(100, "{}"), "Slot 100 [Saved]");
  EXPECT_EQ(snapshot_label(7, std::string(100000, '[') + std::string(100000, ']')),
            "Slot 07 [Saved]");
}

TEST(SlotLabels, FromFlagFiles) {
  EXPECT_EQ(flag_slot_label(5, fixtures::flag_file({"Chapter 2", {}, {}, {}, {}, {}})),
            "Slot 05 - Chapter 2");
  EXPECT_EQ(flag_slot_label(5, fixtures::flag_file({"", {}, {}, {}, {}, {}})), "Slot 05 [Saved]");
  EXPECT_EQ(flag_slot_label(5, as_bytes("short")), std::nullopt);
}

TEST(SlotLabels, FromTheSaveFolder) {
  TestGame g;
  const SaveFolder folder(g.save.root());
  EXPECT_EQ(slot_label(folder, 7), "Slot 07  [Empty]");
  EXPECT_FALSE(slot_files_exist(folder, 7));

  g.save.write("flag007", fixtures::flag_file({"Story", {}, {}, {}, {}, {}}));  // any case
  EXPECT_EQ(slot_label(folder, 7), "Slot 07 - Story");
  EXPECT_TRUE(slot_files_exist(folder, 7));

  g.save.write_text("snapshot_007.json", "{broken");
  EXPECT_EQ(slot_label(folder, 7), "Slot 07 - Story");  // the flag file stands in
  g.save.write_text("snapshot_007.json", R"({"state":{"script_name":"b.mes"}})");
  EXPECT_EQ(slot_label(folder, 7), "Slot 07 - b.mes");

  // Only regular files count.
  fs::create_directory(g.save.path("snapshot_008.json"));
  EXPECT_FALSE(slot_files_exist(folder, 8));
  fs::create_symlink(g.save.path("flag007"), g.save.path("FLAG009"));
  EXPECT_FALSE(slot_files_exist(folder, 9));
  EXPECT_EQ(slot_label(folder, 9), "Slot 09  [Empty]");
}

TEST(SlotLabels, KeptUntilTheFolderChanges) {
  TestGame g;
  const SaveFolder folder(g.save.root());
  SlotViewCache cache;
  EXPECT_EQ(cache.view(folder, 1, 0), (SlotView{false, "Slot 01  [Empty]"}));
  const auto stamp = fs::last_write_time(g.save.root());
  g.save.write_text("snapshot_001.json", R"({"state":{"script_name":"a.mes"}})");
  fs::last_write_time(g.save.root(), stamp);
  EXPECT_EQ(cache.view(folder, 1, 0).label, "Slot 01  [Empty]");             // not read again
  EXPECT_EQ(cache.view(folder, 1, 1), (SlotView{true, "Slot 01 - a.mes"}));  // the runtime wrote
  fs::remove(g.save.path("snapshot_001.json"));
  fs::last_write_time(g.save.root(), stamp + std::chrono::seconds(1));
  EXPECT_EQ(cache.view(folder, 1, 1).label, "Slot 01  [Empty]");  // the folder moved on
}

TEST(SlotLabels, TheSaveScreenShowsSavesAndRereadsAfterAWrite) {
  TestGame g;
  g.save.write_text("snapshot_002.json", R"({"host":{"current_dialogue":"Hi"}})");
  auto rt = g.open();
  ASSERT_TRUE(rt->boot());
  RuntimeHost& h = *rt->host;
  h.screens.view.edit().system_screen = SystemScreen::Save;
  rt->refresh_frame();
  EXPECT_EQ(h.screens.system_regions[3].name, "Slot 02 - Hi");
  EXPECT_EQ(h.screens.system_regions[4].name, "Slot 03  [Empty]");
  EXPECT_EQ(h.slot_views().size(), 10u);
  ASSERT_TRUE(h.write_save_file("FLAG003", fixtures::flag_file({"Three", {}, {}, {}, {}, {}})));
  rt->refresh_frame();
  EXPECT_EQ(h.screens.system_regions[4].name, "Slot 03 - Three");
  EXPECT_TRUE(rt->slot_exists(3));
  EXPECT_FALSE(rt->slot_exists(4));
}

// Every write into the save folder fails.
class FullDiskIo final : public SaveIo {
 public:
  int write_all(int, const std::uint8_t*, std::size_t) override { return ENOSPC; }
};

TEST(SlotLabels, PickingASlotShowsWhatHappened) {
  struct Case {
    SystemScreen screen;
    std::int32_t slot;
    bool show_failures;
    bool full_disk;
    std::optional<std::string> status;
    SystemScreen after;
  };
  const SystemScreen load = SystemScreen::Load;
  const SystemScreen save = SystemScreen::Save;
  const Case cases[] = {
      {load, 7, true, false, "Slot 07 is empty", load},
      {load, 7, false, false, "Slot 07 is empty", load},
      {load, 2, true, false, "Load failed: runtime error: save slot FLAG002 not found", load},
      {load, 2, false, false, std::nullopt, load},
      {load, 5, true, false, std::nullopt, SystemScreen::Closed},
      {save, 7, true, false, "Saved to Slot 07", save},
      {save, 7, false, false, "Saved to Slot 07", save},
      {save, 7, true, true, "Save failed: runtime error: failed writing FLAG007", save},
      {save, 7, false, true, std::nullopt, save},
  };
  for (const Case& c : cases) {
    TestGame g;
    g.save.write_text("snapshot_002.json", "{}");
    g.save.write("FLAG005", fixtures::flag_file({"", {}, {}, {}, {}, {}}));
    auto rt = g.open();
    ASSERT_TRUE(rt->boot());
    if (c.full_disk) rt->host->set_save_io(std::make_shared<FullDiskIo>());
    rt->host->screens.view.edit().system_screen = c.screen;
    rt->host->screens.view.edit().system_status = "before";
    rt->pick_slot(c.slot, c.show_failures);
    const auto expected = c.status ? c.status : (c.after == SystemScreen::Closed
                                                     ? std::nullopt
                                                     : std::optional<std::string>("before"));
    EXPECT_EQ(rt->host->screens.view.get().system_status, expected)
        << c.slot << " " << c.show_failures;
    EXPECT_EQ(rt->host->screens.view.get().system_screen, c.after);
    EXPECT_EQ(rt->pending_frame_change(), FrameChange::None);  // refreshed
    EXPECT_EQ(rt->slot_exists(7), c.screen == save && !c.full_disk);
  }
}

}  // namespace
}  // namespace quorel
