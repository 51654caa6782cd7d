// The save folder through the platform's steps alone: a game saves, lists
// its slots and loads again, and an opening recovers the folder, with the
// folder held in memory and nothing of it on the disk.
#include <gtest/gtest.h>

#include "fixtures/runtime/scene_game.h"
#include "platform/memory_save_folder.h"
#include "runtime/slot_labels.h"
#include "runtime_test_support.h"
#include "vm/save_names.h"

namespace quorel {
namespace {

namespace fs = std::filesystem;
using fixtures::MesAssembler;
using testing::script_bytes;
using testing::TestGame;

constexpr std::int32_t kMarker = 120;
// Far from the real clock: a stamp read from the disk, or the system's
// clock, would not agree with these.
constexpr std::int64_t kStartNs = 5'000'000'000;
constexpr std::int64_t kSecondNs = 1'000'000'000;

// A game in a folder of its own whose saves go to `root`, held in `folder`.
struct MemorySaveGame {
  TestGame g;
  std::shared_ptr<MemorySaveFolder> folder = std::make_shared<MemorySaveFolder>(kStartNs);
  fs::path root = g.save.root() / "in-memory";

  std::unique_ptr<Runtime> open() const {
    RuntimeConfig config = g.config();
    config.save_root = root.string();
    config.platform.save_io = folder;
    return g.open(std::move(config));
  }
  // Opened on the two-mark script, booted and waiting at the first mark.
  std::unique_ptr<Runtime> open_at_first_mark();
};

// Marks 1, waits for a click, marks 2, waits again.
Bytes two_marks_script() {
  return script_bytes([](MesAssembler& a) {
    fixtures::set_sysvar(a, kMarker, 1);
    fixtures::click_wait(a, true);
    fixtures::set_sysvar(a, kMarker, 2);
    fixtures::click_wait(a, true);
  });
}

Bytes bytes_of(std::string_view text) {
  const ByteView view = as_bytes(text);
  return Bytes(view.begin(), view.end());
}

void run_to_wait(Runtime& rt) {
  for (int i = 0; i < 10; ++i) rt.tick(1.0 / 60);
}

std::unique_ptr<Runtime> MemorySaveGame::open_at_first_mark() {
  g.game.write("start.mes", two_marks_script());
  auto rt = open();
  EXPECT_TRUE(rt->boot());
  run_to_wait(*rt);
  EXPECT_EQ(rt->vm.state.sysvar_int(kMarker), 1);
  return rt;
}

TEST(MemorySaveFolder, SaveListAndLoadNeverTouchTheDisk) {
  MemorySaveGame m;
  auto rt = m.open_at_first_mark();
  EXPECT_FALSE(rt->slot_exists(3));
  ASSERT_TRUE(rt->save_slot(3));
  EXPECT_EQ(m.folder->names(m.root),
            (std::vector<std::string>{"FLAG003", "SaveData003.dat", "onemes.dat",
                                      "snapshot_003.json", "thm003"}));
  EXPECT_TRUE(rt->slot_exists(3));
  EXPECT_FALSE(rt->slot_exists(4));
  const SaveFolder folder = rt->host->save_folder();
  EXPECT_EQ(slot_label(folder, 3), "Slot 03 - start.mes");
  EXPECT_EQ(slot_label(folder, 4), "Slot 04  [Empty]");

  rt->vm.acknowledge_input();
  run_to_wait(*rt);
  ASSERT_EQ(rt->vm.state.sysvar_int(kMarker), 2);
  ASSERT_TRUE(rt->load_slot(3));  // from the snapshot
  EXPECT_EQ(rt->vm.state.sysvar_int(kMarker), 1);

  // Without the snapshot the flag files are read.
  ASSERT_EQ(m.folder->unlink(m.root / snapshot_file_name(3)), 0);
  rt->vm.acknowledge_input();
  run_to_wait(*rt);
  ASSERT_EQ(rt->vm.state.sysvar_int(kMarker), 2);
  ASSERT_TRUE(rt->load_slot(3));
  EXPECT_EQ(rt->vm.state.sysvar_int(kMarker), 1);

  // A script's own file round-trips too, and case is matched as on disk.
  ASSERT_TRUE(rt->host->write_save_file("Note.dat", Bytes{1, 2, 3}));
  EXPECT_EQ(rt->host->read_save_file("NOTE.DAT"), (Bytes{1, 2, 3}));

  std::error_code ec;
  EXPECT_FALSE(fs::exists(m.root, ec));
}

TEST(MemorySaveFolder, SlotViewsFollowTheFoldersOwnStamps) {
  MemorySaveGame m;
  auto rt = m.open_at_first_mark();
  ASSERT_TRUE(rt->save_slot(3));
  const SaveFolder folder = rt->host->save_folder();

  // The folder's clock judges the stamps: just written, they have not
  // settled, so every view is read anew.
  SlotViewCache cache;
  EXPECT_EQ(cache.view(folder, 3, 0), (SlotView{true, "Slot 03 - start.mes"}));
  EXPECT_EQ(cache.view(folder, 3, 0), (SlotView{true, "Slot 03 - start.mes"}));
  EXPECT_EQ(cache.reads(), 2u);
  // Seconds later they have, and the view is kept...
  m.folder->advance_ns(4 * kSecondNs);
  EXPECT_EQ(cache.view(folder, 3, 0).label, "Slot 03 - start.mes");
  EXPECT_EQ(cache.view(folder, 3, 0).label, "Slot 03 - start.mes");
  EXPECT_EQ(cache.reads(), 3u);
  // ...until a file of the slot changes under it, written by no one the
  // runtime counts.
  m.folder->advance_ns(4 * kSecondNs);
  m.folder->put(m.root / snapshot_file_name(3), bytes_of(R"({"state":{"script_name":"b.mes"}})"));
  EXPECT_EQ(cache.view(folder, 3, 0).label, "Slot 03 - b.mes");
  EXPECT_EQ(cache.reads(), 4u);

  std::error_code ec;
  EXPECT_FALSE(fs::exists(m.root, ec));
}

TEST(MemorySaveFolder, OpeningRecoversTheFolderInMemory) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> after;
    std::optional<std::string> flag;  // FLAG001's text after opening
  };
  const Case cases[] = {
      {"a stale temporary goes",
       {{"FLAG001", "old"}, {".quorel#FLAG001#123-0", "half"}},
       {"FLAG001"},
       "old"},
      {"a committed save is finished",
       {{"FLAG001", "old"},
        {".quorel#FLAG001#123-1", "new"},
        {".quorel#commit#record#123-2", ".quorel#FLAG001#123-1\tFLAG001\t-\n"}},
       {"FLAG001"},
       "new"},
      {"a record naming what is not ours is dropped",
       {{"FLAG001", "old"}, {".quorel#commit#record#123-3", "../x\tFLAG001\t-\n"}},
       {"FLAG001"},
       "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySaveGame m;
    m.g.game.write("start.mes", two_marks_script());
    for (const auto& [name, text] : c.files) m.folder->put(m.root / name, bytes_of(text));
    auto rt = m.open();
    EXPECT_EQ(m.folder->names(m.root), c.after);
    const auto flag = m.folder->contents(m.root / "FLAG001");
    ASSERT_TRUE(flag);
    EXPECT_EQ(std::string(flag->begin(), flag->end()), c.flag);
    std::error_code ec;
    EXPECT_FALSE(fs::exists(m.root, ec));
  }
}

}  // namespace
}  // namespace quorel
