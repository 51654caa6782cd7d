/*
 * Checks how save slots get their labels and when those labels are read again. A readable snapshot
 * JSON gives "Slot NN - text", falling back to a flag file's name, then "[Saved]", and "  [Empty]"
 * when no regular slot file exists. `SlotViewCache` keeps one view per slot and rereads it when
 * the runtime's write count moves or a file stamp has not settled on its clock. The timestamp
 * helpers let tests hide changes behind restored times. The later tests drive the load and save
 * screens of a booted runtime, including save I/O whose every write fails.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>
#include <random>

#include "fixtures/snapshot/save_file_fixtures.h"
#include "screen_test_support.h"

namespace quorel {
namespace {

namespace fs = std::filesystem;
using testing::TestGame;

// Lets cases be written as string literals by wrapping the text as bytes.
std::optional<std::string> snapshot_label(std::int32_t slot, std::string_view json) {
  return snapshot_slot_label(slot, as_bytes(json));
}

TEST(SlotLabels, FromSnapshots) {
  struct Case {
    std::string json;
    std::optional<std::string> label;
  };
  // Dialogue is trimmed and cut to 12 characters plus "…" (E2 80 A6) when longer. "Fourteen chars"
  // becomes "Fourteen cha…", while "Twelve chars" fits. The 13 escaped kana keep 12, so the count
  // is in characters, not bytes. Blank or non-string dialogue falls back to `script_name`, and
  // with neither the label is "[Saved]". Only `host.current_dialogue` and `state.script_name` are
  // looked up, and for a repeated key the last value wins. Invalid JSON, trailing text, empty
  // input or a bad UTF-8 byte give no label at all.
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
  // The slot number is padded to two digits at least, so slot 3 shows "03" while 100 shows "100".
  for (const Case& c : cases) EXPECT_EQ(snapshot_label(3, c.json), c.label) << c.json;
  EXPECT_EQ(snapshot_label(100, "{}"), "Slot 100 [Saved]");
  // 100000 nested arrays are still one valid JSON value, so the deep input yields "[Saved]" rather
  // than no label.
  EXPECT_EQ(snapshot_label(7, std::string(100000, '[') + std::string(100000, ']')),
            "Slot 07 [Saved]");
}

TEST(SlotLabels, FromFlagFiles) {
  // The flag file's first field gives the text. An empty name gives "[Saved]", and bytes too short
  // to be a flag file give no label.
  EXPECT_EQ(flag_slot_label(5, fixtures::flag_file({"Chapter 2", {}, {}, {}, {}, {}})),
            "Slot 05 - Chapter 2");
  EXPECT_EQ(flag_slot_label(5, fixtures::flag_file({"", {}, {}, {}, {}, {}})), "Slot 05 [Saved]");
  EXPECT_EQ(flag_slot_label(5, as_bytes("short")), std::nullopt);
}

TEST(SlotLabels, FromTheSaveFolder) {
  TestGame g;
  const SaveFolder folder(g.save.root());
  // The empty form has two spaces before "[Empty]", against one before "[Saved]".
  EXPECT_EQ(slot_label(folder, 7), "Slot 07  [Empty]");
  EXPECT_FALSE(slot_files_exist(folder, 7));

  // The lower-case "flag007" is found too, so the file name is matched without regard to case.
  g.save.write("flag007", fixtures::flag_file({"Story", {}, {}, {}, {}, {}}));  // any case
  EXPECT_EQ(slot_label(folder, 7), "Slot 07 - Story");
  EXPECT_TRUE(slot_files_exist(folder, 7));

  g.save.write_text("snapshot_007.json", "{broken");
  // An unreadable snapshot does not hide the slot; the flag file's label is used instead.
  EXPECT_EQ(slot_label(folder, 7), "Slot 07 - Story");  // the flag file stands in
  g.save.write_text("snapshot_007.json", R"({"state":{"script_name":"b.mes"}})");
  // Once the snapshot parses, its label wins over the flag file's.
  EXPECT_EQ(slot_label(folder, 7), "Slot 07 - b.mes");

  // Only regular files count.
  fs::create_directory(g.save.path("snapshot_008.json"));
  // A directory carrying a snapshot name does not make the slot exist.
  EXPECT_FALSE(slot_files_exist(folder, 8));
  // A symlink to a valid flag file does not count either, so slot 9 stays empty.
  fs::create_symlink(g.save.path("flag007"), g.save.path("FLAG009"));
  EXPECT_FALSE(slot_files_exist(folder, 9));
  EXPECT_EQ(slot_label(folder, 9), "Slot 09  [Empty]");
}

// A booted runtime showing the built-in screen; none when it does not boot.
std::unique_ptr<Runtime> screen_open(const TestGame& g, SystemScreen screen) {
  // `refresh_frame` runs after `show_screen` so the slot regions and the frame already reflect the
  // screen when it is returned.
  auto rt = g.open();
  if (!rt->boot()) return nullptr;
  rt->host->screens.show_screen(screen);
  rt->refresh_frame();
  return rt;
}

// Sets a file's (or the folder's) modification time, as a tool restoring
// times would.
void set_modified(const fs::path& path, timespec when) {
  // Sets both access and modification time to `when`. `AT_SYMLINK_NOFOLLOW` touches a link itself
  // rather than its target, and a failed `ASSERT` here returns only from this helper.
  const timespec times[2] = {when, when};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

timespec modified_of(const fs::path& path) {
  struct stat st{};
  // `lstat` matches the no-follow choice above, so a link's own time is read.
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

// Now as a clock far ahead sees it: every stamp has settled.
std::int64_t far_future_ns() { return file_clock_now_ns() + 86'400'000'000'000; }

TEST(SlotLabels, ViewsAreKeptWhileNothingChanges) {
  TestGame g;
  const SaveFolder folder(g.save.root());
  g.save.write_text("snapshot_001.json", R"({"state":{"script_name":"a.mes"}})");
  // The clock reads one day (86,400 s in ns) ahead, so every stamp counts as settled and views can
  // be kept.
  SlotViewCache cache(far_future_ns);
  EXPECT_EQ(cache.view(folder, 1, 0), (SlotView{true, "Slot 01 - a.mes"}));
  EXPECT_EQ(cache.view(folder, 2, 0), (SlotView{false, "Slot 02  [Empty]"}));
  // One read for each slot. The second round below reads nothing.
  EXPECT_EQ(cache.reads(), 2u);
  EXPECT_EQ(cache.view(folder, 1, 0), (SlotView{true, "Slot 01 - a.mes"}));
  EXPECT_EQ(cache.view(folder, 2, 0), (SlotView{false, "Slot 02  [Empty]"}));
  EXPECT_EQ(cache.reads(), 2u);  // not read again
  // The last argument is the runtime's write count. Moving it from 0 to 1 forces slot 1 to be read
  // again.
  EXPECT_EQ(cache.view(folder, 1, 1).label, "Slot 01 - a.mes");  // the runtime wrote
  EXPECT_EQ(cache.reads(), 3u);

  // Stamps of the last seconds may hide a second change: such a view is
  // read every time.
  SlotViewCache real_clock;
  // With the real clock the file was written moments ago, so its stamp is unsettled and each view
  // reads it: two views give two reads.
  EXPECT_EQ(real_clock.view(folder, 1, 0).label, "Slot 01 - a.mes");
  EXPECT_EQ(real_clock.view(folder, 1, 0).label, "Slot 01 - a.mes");
  EXPECT_EQ(real_clock.reads(), 2u);
}

TEST(SlotLabels, AStampSettlesOnceTheClockHasMovedOn) {
  struct Case {
    std::int64_t modified_ns;
    std::int64_t changed_ns;
    std::int64_t now_ns;
    bool settled;
  };
  // The cases show a margin of 3 s: settled only when `now` is more than 3 s past both
  // `modified_ns` and `changed_ns`. 104 s against 100 s settles, exactly 103 s does not, and a
  // `changed_ns` of 102 s keeps it unsettled at 104 s. Stamps ahead of the clock never settle. The
  // int64 minimum cases show the comparison does not overflow.
  constexpr std::int64_t s = 1'000'000'000;
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  const Case cases[] = {
      {100 * s, 100 * s, 104 * s, true},
      {100 * s, 100 * s, 103 * s, false},  // exactly the margin: not yet
      {100 * s, 100 * s, 103 * s + 1, true},
      {100 * s, 102 * s, 104 * s, false},  // changed (a new mode, restored times) lately
      {102 * s, 100 * s, 104 * s, false},
      {200 * s, 200 * s, 104 * s, false},  // times ahead of the clock
      {min, min, min, false},
      {min, min, min + 3 * s + 1, true},
  };
  for (const Case& c : cases) {
    FileStamp stamp;
    stamp.modified_ns = c.modified_ns;
    stamp.changed_ns = c.changed_ns;
    // Only the two times are set; the other `FileStamp` fields keep their defaults.
    EXPECT_EQ(stamp_settled(stamp, c.now_ns), c.settled) << c.modified_ns << " " << c.now_ns;
  }
}

TEST(SlotLabels, AScreenOpenFollowsFilesChangedBehindTheFolder) {
  // Each change leaves the folder's modification time as it was.
  struct Case {
    const char* what;
    std::function<void(const fixtures::TempGameDir&)> change;
    const char* label;
    bool occupied;
  };
  const Case cases[] = {
      {"rewritten in place, same size",
       [](const fixtures::TempGameDir& save) {
         // The "Aaaa" and "Bbbb" bodies have the same size, and the old modification time is put
         // back. Only the change time still moves, because `utimensat` itself updates it.
         const fs::path file = save.path("snapshot_003.json");
         const timespec was = modified_of(file);
         save.write_text("snapshot_003.json", R"({"host":{"current_dialogue":"Bbbb"}})");
         set_modified(file, was);
       },
       "Slot 03 - Bbbb", true},
      {"removed",
       [](const fixtures::TempGameDir& save) { fs::remove(save.path("snapshot_003.json")); },
       "Slot 03  [Empty]", false},
      {"flag file beside it",
       [](const fixtures::TempGameDir& save) {
         // The broken snapshot makes the upper-case FLAG003 supply the label.
         save.write_text("snapshot_003.json", "{broken}");
         save.write("FLAG003", fixtures::flag_file({"Chapter", {}, {}, {}, {}, {}}));
       },
       "Slot 03 - Chapter", true},
  };
  for (const Case& c : cases) {
    TestGame g;
    g.save.write_text("snapshot_003.json", R"({"host":{"current_dialogue":"Aaaa"}})");
    auto rt = screen_open(g, SystemScreen::Load);
    ASSERT_TRUE(rt);
    RuntimeHost& h = *rt->host;
    // On this screen slot n sits at region n + 1: slot 3 at index 4, slot 10 at index 11.
    ASSERT_EQ(h.screens.system_regions[4].name, "Slot 03 - Aaaa");
    const HitRegion empty_slot = h.screens.system_regions[11];  // slot 10
    ASSERT_EQ(empty_slot.name, "Slot 10  [Empty]");
    // The fill 4 px inside an empty slot is the reference. An occupied slot must be drawn
    // differently there.
    const std::uint32_t empty_fill = rt->frame().pixel(empty_slot.x + 4, empty_slot.y + 4);

    const fs::path folder = g.save.root();
    const timespec folder_time = modified_of(folder);
    c.change(g.save);
    // The folder's time is restored after each change, so a check on the folder alone would miss
    // every case.
    set_modified(folder, folder_time);
    // Nothing the runtime did moved: only a composition reads the files.
    rt->recompose_all();
    const HitRegion& slot = h.screens.system_regions[4];
    EXPECT_EQ(slot.name, c.label) << c.what;
    // The slot counts as drawn occupied exactly when its sample pixel differs from the empty fill.
    EXPECT_EQ(rt->frame().pixel(slot.x + 4, slot.y + 4) == empty_fill, !c.occupied) << c.what;
  }
}

// Seeded random changes to the files of a few slots between views: a kept
// view always equals the one read afresh. With a settled clock the changes
// are given distinct times, as a clock moving on between them would.
TEST(SlotLabels, KeptViewsEqualFreshReads) {
  // The first two bodies have equal sizes, so a rewrite cannot be spotted by size.
  const char* const snapshots[] = {
      R"({"host":{"current_dialogue":"Aaaa"}})",
      R"({"host":{"current_dialogue":"Bbbb"}})",  // same size as the one before
      R"({"state":{"script_name":"x.mes"}})",
      "{broken",
      "{}",
  };
  // Both cases of both stems. Snapshot names take ".json" or ".JSON" to match the stem's case, and
  // flag names take no extension.
  const std::string names[] = {"snapshot_00", "SNAPSHOT_00", "FLAG00", "flag00"};
  for (const bool settled_clock : {true, false}) {
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
      TestGame g;
      const SaveFolder folder(g.save.root());
      // Each seed runs under both clocks: one that settles every stamp and the real one.
      SlotViewCache cache = settled_clock ? SlotViewCache(far_future_ns) : SlotViewCache();
      std::mt19937 rng(seed);
      // Draws uniformly from 0 to n - 1; n must be at least 1.
      const auto pick = [&rng](std::size_t n) {
        return static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, n - 1)(rng));
      };
      std::uint64_t writes = 0;
      // Each faked stamp is a new whole second, so two changes never share a time that could hide
      // the second one.
      std::int64_t distinct_time = 1'000'000'000;
      std::uint64_t views = 0;
      for (int step = 0; step < 60; ++step) {
        const std::string& stem = names[pick(4)];
        // Only slots 1 to 4 are changed, while views cover 1 to 5, so slot 5 stays empty
        // throughout.
        const int slot = 1 + static_cast<int>(pick(4));
        const std::string name =
            stem + std::to_string(slot) + (stem.starts_with("FLAG") || stem.starts_with("flag")
                                               ? ""
                                               : (stem[0] == 'S' ? ".JSON" : ".json"));
        const fs::path path = g.save.path(name);
        const bool existed = fs::exists(fs::symlink_status(path));
        bool touched_file = false;
        bool touched_folder = false;
        bool unchanged = false;
        // Of seven outcomes, 0-1 write a file, 2 removes it, 3 swaps in a new file by rename, 4
        // only counts a runtime write, and 5-6 change nothing.
        switch (pick(7)) {
          case 0:
          case 1:  // written, in place when it exists
            if (name.starts_with("FLAG") || name.starts_with("flag")) {
              g.save.write(name, fixtures::flag_file({pick(2) ? "Name" : "", {}, {}, {}, {}, {}}));
            } else {
              g.save.write_text(name, snapshots[pick(std::size(snapshots))]);
            }
            touched_file = true;
            // Writing an existing file in place leaves the folder listing alone; only a new name
            // touches the folder.
            touched_folder = !existed;
            break;
          case 2:
            fs::remove(path);
            // Removing a missing file changes nothing, so the folder is only touched when the file
            // existed.
            touched_folder = existed;
            break;
          case 3: {  // replaced by a new file
            const fs::path temp = g.save.path("replacement");
            // The new body is written under a non-slot name and renamed over the target, replacing
            // the file rather than rewriting it.
            std::ofstream(temp) << snapshots[pick(std::size(snapshots))];
            fs::rename(temp, path);
            touched_file = true;
            touched_folder = true;
            break;
          }
          case 4:
            // Mimics the runtime saving: no file changes, but the higher count must force fresh
            // reads.
            ++writes;
            break;
          default:
            unchanged = true;
            break;
        }
        if (settled_clock) {
          // Faked times are used only with the settled clock. With the real clock every recent
          // stamp is reread anyway.
          if (touched_file) set_modified(path, {distinct_time++, 0});
          if (touched_folder) set_modified(g.save.root(), {distinct_time++, 0});
        }
        const std::uint64_t reads_before = cache.reads();
        for (std::int32_t s = 1; s <= 5; ++s) {
          // The expected view is built straight from the folder each time, bypassing the cache.
          const SlotView fresh{slot_files_exist(folder, s), slot_label(folder, s)};
          ASSERT_EQ(cache.view(folder, s, writes), fresh) << seed << " step " << step << " " << s;
          ++views;
        }
        // Settled and unchanged, nothing is read again.
        if (settled_clock && unchanged && step > 0) {
          EXPECT_EQ(cache.reads(), reads_before) << seed << " step " << step;
        }
      }
      if (settled_clock) {
        // Across 300 views per seed, fewer reads than views shows that views really were kept.
        EXPECT_LT(cache.reads(), views) << seed;
      }
    }
  }
}

TEST(SlotLabels, TheSaveScreenShowsSavesAndRereadsAfterAWrite) {
  TestGame g;
  // On the save screen, slot 2 is at region 3.
  g.save.write_text("snapshot_002.json", R"({"host":{"current_dialogue":"Hi"}})");
  auto rt = screen_open(g, SystemScreen::Save);
  ASSERT_TRUE(rt);
  RuntimeHost& h = *rt->host;
  EXPECT_EQ(h.screens.system_regions[3].name, "Slot 02 - Hi");
  EXPECT_EQ(h.screens.system_regions[4].name, "Slot 03  [Empty]");
  EXPECT_EQ(h.slot_views().size(), 10u);
  // The host's own write counts as a runtime write, so a plain refresh relabels slot 3.
  ASSERT_TRUE(h.write_save_file("FLAG003", fixtures::flag_file({"Three", {}, {}, {}, {}, {}})));
  rt->refresh_frame();
  EXPECT_EQ(h.screens.system_regions[4].name, "Slot 03 - Three");
  EXPECT_TRUE(rt->slot_exists(3));
  EXPECT_FALSE(rt->slot_exists(4));
}

// Every write into the save folder fails.
class FullDiskIo final : public SaveIo {
 public:
  // Reports `ENOSPC` for every write, so saving any slot fails.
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
  // Loading empty slot 7 always reports that it is empty. Slot 2 has only a snapshot, so loading
  // looks for FLAG002 and fails; that message shows only with `show_failures`, otherwise "before"
  // stays. Slot 5 loads and closes the screen. A save always reports success, but a full-disk
  // failure shows only with `show_failures`.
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
    rt->host->screens.show_screen(c.screen);
    rt->host->screens.show_status("before");
    rt->pick_slot(c.slot, c.show_failures);
    // With no listed status, "before" must survive, unless the screen closed, which clears it.
    const auto expected = c.status ? c.status : (c.after == SystemScreen::Closed
                                                     ? std::nullopt
                                                     : std::optional<std::string>("before"));
    EXPECT_EQ(rt->host->screens.view().system_status, expected)
        << c.slot << " " << c.show_failures;
    EXPECT_EQ(rt->host->screens.view().system_screen, c.after);
    // `pick_slot` leaves no pending frame change, so the frame is already redrawn.
    EXPECT_EQ(rt->pending_frame_change(), FrameChange::None);  // refreshed
    // Slot 7 exists afterwards only when a save succeeded.
    EXPECT_EQ(rt->slot_exists(7), c.screen == save && !c.full_disk);
  }
}

}  // namespace
}  // namespace quorel
