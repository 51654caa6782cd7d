// Saving and loading slots: the files a save writes and their order, loading
// from the snapshot into a new instance, the flag-file path and its
// fast-forward, and saves interrupted at every step.
#include <gtest/gtest.h>

#include "fixtures/runtime/scene_game.h"
#include "fixtures/sample_game/sample_game.h"
#include "runtime_test_support.h"
#include "vm/save.h"

namespace quorel {
namespace {

using testing::folder_names;

namespace fs = std::filesystem;
using fixtures::MesAssembler;
using fixtures::SceneGame;

constexpr std::int32_t kWaitCategory = 0x1D;
constexpr std::int32_t kMarkerSysvar = 120;

std::unique_ptr<SceneGame> sample_game() {
  fixtures::SceneOptions options;
  options.width = fixtures::kSampleGameWidth;
  options.height = fixtures::kSampleGameHeight;
  auto g = std::make_unique<SceneGame>(fixtures::sample_game_script(), options,
                                       [](fixtures::TempGameDir& dir) {
                                         for (const auto& f : fixtures::sample_game_files()) {
                                           dir.write(f.name, f.bytes);
                                         }
                                       });
  g->run_until_waiting(240);
  return g;
}

// Records the renames of the save folder's writes, in order.
class RecordingIo final : public SaveIo {
 public:
  std::vector<std::string> renamed;
  int rename(const fs::path& from, const fs::path& to) override {
    const int r = SaveIo::rename(from, to);
    if (r == 0 && !SaveFolder::is_temporary_name(to.filename().string())) {
      renamed.push_back(to.filename().string());
    }
    return r;
  }
};

TEST(SaveSlots, SavingSlot7WritesItsFilesInOrder) {
  auto g = sample_game();
  Runtime& rt = *g->rt;
  g->save.write_text("snapshot_007.json", "stale");
  auto io = std::make_shared<RecordingIo>();
  rt.host->set_save_io(io);
  ASSERT_TRUE(rt.save_slot(7));
  EXPECT_EQ(io->renamed, (std::vector<std::string>{"FLAG007", "SaveData007.dat", "onemes.dat",
                                                    "thm007", "snapshot_007.json"}));
  EXPECT_EQ(folder_names(g->save.root()),
            (std::vector<std::string>{"FLAG007", "SaveData007.dat", "onemes.dat",
                                      "snapshot_007.json", "thm007"}));
  EXPECT_EQ(fs::file_size(g->save.path("thm007")), 76800u);
  EXPECT_EQ(rt.slot_saves, 1u);
  EXPECT_TRUE(rt.slot_exists(7));
}

TEST(SaveSlots, ALoadInANewInstanceShowsTheSameGame) {
  auto g = sample_game();
  Runtime& rt = *g->rt;
  ASSERT_EQ(rt.host->dialogue.current_line, fixtures::SampleGameText::kFirstLine);
  // The fade-in ends (a save keeps no fade under way).
  for (int i = 0; i < 120; ++i) rt.tick(1.0 / 60);
  ASSERT_FALSE(rt.host->scene.fade_sprite.get() && rt.host->scene.fade_sprite.get()->active);
  ASSERT_TRUE(rt.save_slot(7));
  const Bytes saved_frame = rt.frame.pixels;
  const VmState saved_state = rt.vm.state;
  // The page's drawing lists are not saved.
  auto saved_page = rt.host->dialogue.active_page.get();
  ASSERT_TRUE(saved_page);
  saved_page->export_text.clear();
  saved_page->export_boxes.clear();
  g->click();
  ASSERT_NE(rt.host->dialogue.current_line, fixtures::SampleGameText::kFirstLine);

  auto again = g->open_again();
  ASSERT_TRUE(again->boot());
  ASSERT_TRUE(again->load_slot(7));
  EXPECT_EQ(again->vm.state.script_name, saved_state.script_name);
  EXPECT_EQ(again->vm.state.pc, saved_state.pc);
  EXPECT_EQ(again->vm.state.wait_state, saved_state.wait_state);
  EXPECT_EQ(again->host->dialogue.current_line, fixtures::SampleGameText::kFirstLine);
  EXPECT_EQ(again->host->dialogue.active_page.get(), saved_page);
  ASSERT_EQ(again->host->audio.channel_tracks.size(), 1u);
  EXPECT_TRUE(again->host->audio.channel_tracks.begin()->second.looping);
  EXPECT_EQ(again->frame.pixels, saved_frame);

  // And the same instance goes back too.
  ASSERT_TRUE(rt.load_slot(7));
  EXPECT_EQ(rt.frame.pixels, saved_frame);
  again->vm.acknowledge_input();
  again->tick(1.0 / 60);
  EXPECT_EQ(again->host->dialogue.current_line, fixtures::SampleGameText::kSecondLine);
}

TEST(SaveSlots, TheMapPositionComesBack) {
  auto g = sample_game();
  Runtime& rt = *g->rt;
  for (int i = 0; i < 3; ++i) g->click();
  rt.select_choice(1);
  g->run_until_waiting(240);
  g->click();
  ASSERT_TRUE(rt.vm.state.wait_state.is<WaitState::Wait3DMap>());
  ASSERT_TRUE(rt.apply_command(HostCommand::of(HostCommand::Kind::Advance)));  // one step on
  for (int i = 0; i < 60; ++i) rt.tick(1.0 / 60);
  const Map3DSnapshot where = rt.host->map3d.snapshot();
  ASSERT_NE(where.grid_y, fixtures::kSampleMapStartY);
  ASSERT_TRUE(rt.save_slot(3));

  auto again = g->open_again();
  ASSERT_TRUE(again->boot());
  ASSERT_TRUE(again->load_slot(3));
  EXPECT_EQ(again->host->map3d.snapshot(), where);
  EXPECT_TRUE(again->vm.state.wait_state.is<WaitState::Wait3DMap>());
  EXPECT_EQ(again->frame.pixels, rt.frame.pixels);
}

TEST(SaveSlots, LoadFailuresAndFallbacks) {
  auto g = sample_game();
  Runtime& rt = *g->rt;
  const auto missing = rt.load_slot(12);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "runtime error: save slot FLAG012 not found");
  EXPECT_FALSE(rt.slot_exists(12));

  g->save.write_text("FLAG004", "xx");
  const VmState before = rt.vm.state;
  const auto damaged = rt.load_slot(4);
  ASSERT_FALSE(damaged);
  EXPECT_TRUE(damaged.error().message().starts_with("VM error: invalid save data: "))
      << damaged.error().message();
  EXPECT_EQ(rt.vm.state, before);
}

// A game whose script "ff.mes" sets markers between waits; its flag file
// restarts it, and loading runs it forward.
struct FastForwardGame {
  std::unique_ptr<SceneGame> g;
  explicit FastForwardGame(const std::function<void(MesAssembler&)>& body) {
    const Bytes ff = fixtures::scene_script(body);
    g = std::make_unique<SceneGame>(
        fixtures::scene_script([](MesAssembler& a) { fixtures::click_wait(a, true); }),
        fixtures::SceneOptions{}, [&](fixtures::TempGameDir& dir) { dir.write("ff.mes", ff); });
    g->run_until_waiting();
    FlagStateFile flag;
    flag.name = "ff.mes";
    flag.sysvars.assign(60, VmValue::of_int(0));
    flag.sysvars[50] = VmValue::of_int(0x80);
    g->save.write("flag007", flag.write());
  }
  std::int32_t marker() const { return g->rt->vm.state.sysvar_int(kMarkerSysvar); }
};

MesAssembler& timer(MesAssembler& a, std::int32_t ms, bool skippable) {
  return a.args({0, ms}).syscall(kWaitCategory, skippable ? 1 : 0);
}

TEST(SaveSlots, FlagPathFastForward) {
  struct Row {
    const char* what;
    std::function<void(MesAssembler&)> body;
    std::int32_t marker;
    WaitState wait;
  };
  const Row rows[] = {
      {"a short timer ends within its pass, a long one waits",
       [](MesAssembler& a) {
         timer(a, 8000, false);
         fixtures::set_sysvar(a, kMarkerSysvar, 1);
         timer(a, 25000, false);
         fixtures::set_sysvar(a, kMarkerSysvar, 2);
       },
       1, WaitState::WaitTimer{25000, 10000, false, false}},
      {"a skippable timer of any length ends at once",
       [](MesAssembler& a) {
         timer(a, 900000, true);
         fixtures::set_sysvar(a, kMarkerSysvar, 3);
         fixtures::click_wait(a, true);
         fixtures::set_sysvar(a, kMarkerSysvar, 4);
       },
       3, WaitState::WaitKey{}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FastForwardGame f(row.body);
    Runtime& rt = *f.g->rt;
    ASSERT_TRUE(rt.slot_exists(7));  // found as flag007
    ASSERT_TRUE(rt.load_slot(7));
    EXPECT_EQ(rt.vm.state.script_name, "ff.mes");
    EXPECT_EQ(f.marker(), row.marker);
    EXPECT_EQ(rt.vm.state.wait_state, row.wait);
    EXPECT_EQ(rt.vm.state.sysvar_int(50), 0x1080);
    EXPECT_FALSE(rt.host->scene.skip_active);
  }
}

TEST(SaveSlots, AnUnusableSnapshotFallsBackToTheFlagFile) {
  FastForwardGame f([](MesAssembler& a) {
    fixtures::set_sysvar(a, kMarkerSysvar, 5);
    fixtures::click_wait(a, true);
  });
  Runtime& rt = *f.g->rt;
  RuntimeSaveSnapshot snap;
  snap.state = rt.vm.state;
  snap.state.script_name = "elsewhere.mes";  // its script does not load
  const std::string good = [&] {
    RuntimeSaveSnapshot s = snap;
    s.state.script_name = "ff.mes";
    s.state.sysvars.assign(200, VmValue::of_int(9));
    return s.to_json();
  }();
  for (const std::string& text : {snap.to_json(), good + " x", std::string("{")}) {
    f.g->save.write_text("snapshot_007.json", text);
    ASSERT_TRUE(rt.load_slot(7));
    EXPECT_EQ(f.marker(), 5) << text.substr(text.size() - 3);
  }
  f.g->save.write_text("snapshot_007.json", good);
  ASSERT_TRUE(rt.load_slot(7));
  EXPECT_EQ(f.marker(), 9);
}

// Fails the n-th write, sync, rename or removal of the save folder and every
// step after it, as if the process had died there.
class CrashingIo final : public SaveIo {
 public:
  explicit CrashingIo(int crash_at) : left_(crash_at) {}
  bool crashed() const { return left_ < 0; }
  int write_all(int fd, const std::uint8_t* data, std::size_t size) override {
    if (!step()) return SaveIo::write_all(fd, data, size);
    (void)SaveIo::write_all(fd, data, size / 2);  // part of the bytes got out
    return EIO;
  }
  int sync(int fd) override { return step() ? EIO : SaveIo::sync(fd); }
  int rename(const fs::path& from, const fs::path& to) override {
    return step() ? EIO : SaveIo::rename(from, to);
  }
  int unlink(const fs::path& path) override { return step() ? EIO : SaveIo::unlink(path); }

 private:
  // True when this step fails.
  bool step() { return --left_ < 0; }
  int left_;
};

std::map<std::string, Bytes> slot_files(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  for (const std::string& name : folder_names(dir)) {
    files[name] = *testing::file_bytes(dir / name);
  }
  return files;
}

TEST(SaveSlots, ASaveInterruptedAtAnyStepLeavesTheOldSaveOrTheNew) {
  // The two saves, taken once without interruption.
  auto g = sample_game();
  Runtime& rt = *g->rt;
  ASSERT_TRUE(rt.save_slot(7));
  const auto old_files = slot_files(g->save.root());
  const VmState old_state = rt.vm.state;
  g->click();
  const VmState new_state = rt.vm.state;
  ASSERT_TRUE(rt.save_slot(7));
  const auto new_files = slot_files(g->save.root());
  ASSERT_NE(old_files, new_files);

  for (int crash_at = 0;; ++crash_at) {
    SCOPED_TRACE(crash_at);
    fs::remove_all(g->save.root());
    fs::create_directories(g->save.root());
    for (const auto& [name, bytes] : old_files) g->save.write(name, bytes);
    ASSERT_TRUE(rt.load_slot(7));
    ASSERT_TRUE(rt.vm.state.wait_state == old_state.wait_state);
    g->click();
    auto io = std::make_shared<CrashingIo>(crash_at);
    rt.host->set_save_io(io);
    (void)rt.save_slot(7);
    rt.host->set_save_io(system_save_io());

    auto reopened = g->open_again();  // finishes or drops what the crash left
    const auto files = slot_files(g->save.root());
    EXPECT_TRUE(files == old_files || files == new_files);
    ASSERT_TRUE(reopened->boot());
    ASSERT_TRUE(reopened->load_slot(7));
    const VmState& loaded = reopened->vm.state;
    EXPECT_TRUE(loaded.pc == old_state.pc || loaded.pc == new_state.pc);
    if (!io->crashed()) {
      EXPECT_EQ(files, new_files);
      break;
    }
  }
}

}  // namespace
}  // namespace quorel
