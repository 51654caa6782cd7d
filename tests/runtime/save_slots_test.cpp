// Saving and loading slots: the files a save writes and their order, negative
// slots, loading from the snapshot into a new instance, the flag-file path
// and its fast-forward, saves that leave a file out, saves interrupted at
// every step and saves that cannot be finished.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "fixtures/runtime/scene_game.h"
#include "fixtures/sample_game/sample_game.h"
#include "runtime_test_support.h"
#include "vm/flags.h"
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
  EXPECT_EQ(rt.counters().slot_saves(), 1u);
  EXPECT_TRUE(rt.slot_exists(7));
}

TEST(SaveSlots, ALoadInANewInstanceShowsTheSameGame) {
  auto g = sample_game();
  Runtime& rt = *g->rt;
  ASSERT_EQ(rt.host->dialogue.current_line(), fixtures::SampleGameText::kFirstLine);
  // The fade-in ends (a save keeps no fade under way).
  for (int i = 0; i < 120; ++i) rt.tick(1.0 / 60);
  ASSERT_FALSE(rt.host->scene.fade_sprite.get() && rt.host->scene.fade_sprite.get()->active);
  ASSERT_TRUE(rt.save_slot(7));
  const PixelBytes saved_frame = rt.frame().pixels;
  const VmState saved_state = rt.vm.state;
  // The page's drawing lists are not saved.
  auto saved_page = rt.host->dialogue.active_page.get();
  ASSERT_TRUE(saved_page);
  saved_page->export_text.clear();
  saved_page->export_boxes.clear();
  g->click();
  ASSERT_NE(rt.host->dialogue.current_line(), fixtures::SampleGameText::kFirstLine);

  auto again = g->open_again();
  ASSERT_TRUE(again->boot());
  ASSERT_TRUE(again->load_slot(7));
  EXPECT_EQ(again->vm.state.script_name, saved_state.script_name);
  EXPECT_EQ(again->vm.state.pc, saved_state.pc);
  EXPECT_EQ(again->vm.state.wait_state, saved_state.wait_state);
  EXPECT_EQ(again->host->dialogue.current_line(), fixtures::SampleGameText::kFirstLine);
  EXPECT_EQ(again->host->dialogue.active_page.get(), saved_page);
  ASSERT_EQ(again->host->audio.channel_tracks.size(), 1u);
  EXPECT_TRUE(again->host->audio.channel_tracks.begin()->second.looping);
  EXPECT_EQ(again->frame().pixels, saved_frame);

  // And the same instance goes back too.
  ASSERT_TRUE(rt.load_slot(7));
  EXPECT_EQ(rt.frame().pixels, saved_frame);
  again->vm.acknowledge_input();
  again->tick(1.0 / 60);
  EXPECT_EQ(again->host->dialogue.current_line(), fixtures::SampleGameText::kSecondLine);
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
  EXPECT_EQ(again->frame().pixels, rt.frame().pixels);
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

// The regular files of the folder and their bytes.
std::map<std::string, Bytes> slot_files(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  for (const std::string& name : folder_names(dir)) {
    if (!fs::is_regular_file(fs::symlink_status(dir / name))) continue;
    files[name] = *testing::file_bytes(dir / name);
  }
  return files;
}

TEST(SaveSlots, NegativeSlotsKeepFilesOfTheirOwn) {
  auto g = sample_game();
  Runtime& rt = *g->rt;
  ASSERT_TRUE(rt.save_slot(0));  // the flags every game shares, and slot 0's save
  const auto shared = slot_files(g->save.root());
  const std::uint64_t slot0_pc = rt.vm.state.pc;
  g->click();
  const std::uint64_t written = rt.host->stats.saves_written;
  ASSERT_TRUE(rt.save_slot(-7));
  EXPECT_EQ(rt.host->stats.saves_written, written + 5);
  const auto files = slot_files(g->save.root());
  for (const char* name : {"FLAG-07", "SaveData-07.dat", "thm-07", "snapshot_-07.json"}) {
    EXPECT_TRUE(files.contains(name)) << name;
  }
  for (const auto& [name, bytes] : shared) {
    if (name == "onemes.dat") continue;  // shared by every save
    ASSERT_TRUE(files.contains(name)) << name;
    EXPECT_EQ(files.at(name), bytes) << name;
  }
  EXPECT_EQ(files.size(), shared.size() + 4);
  EXPECT_TRUE(rt.slot_exists(-7));
  EXPECT_FALSE(rt.slot_exists(-3));

  ASSERT_TRUE(rt.save_slot(-3));
  const std::uint64_t slot3_pc = rt.vm.state.pc;
  ASSERT_NE(slot3_pc, slot0_pc);
  g->click();
  ASSERT_TRUE(rt.load_slot(-3));
  EXPECT_EQ(rt.vm.state.pc, slot3_pc);
  ASSERT_TRUE(rt.load_slot(0));
  EXPECT_EQ(rt.vm.state.pc, slot0_pc);

  // Without its snapshot the slot's own flag file is read.
  fs::remove(g->save.path("snapshot_-03.json"));
  fs::remove(g->save.path("FLAG-03"));
  const auto missing = rt.load_slot(-3);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "runtime error: save slot FLAG-03 not found");
  EXPECT_FALSE(rt.slot_exists(-3));
  EXPECT_EQ(rt.vm.state.pc, slot0_pc);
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

// Fails the n-th write, sync, rename or removal of the save folder. With
// `and_after` every step after it fails too, as if the process had died
// there; without, that step alone fails, as an I/O error or a full disk does.
class CrashingIo final : public SaveIo {
 public:
  CrashingIo(int crash_at, bool and_after) : left_(crash_at), and_after_(and_after) {}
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
  bool step() {
    --left_;
    return and_after_ ? left_ < 0 : left_ == -1;
  }
  int left_;
  bool and_after_;
};

// Whether the folder holds one save of slot 7: the old one whole, or the new
// one less files it could leave out, its snapshot only when the save failed
// on it. The read-message bits are shared by every slot and may be of either.
bool holds_one_save(std::map<std::string, Bytes> files, std::map<std::string, Bytes> old_files,
                    std::map<std::string, Bytes> new_files, bool snapshot_failed) {
  const std::string shared(kOneMesFileName);
  if (!files.contains(shared)) return false;
  if (files.at(shared) != old_files.at(shared) && files.at(shared) != new_files.at(shared)) {
    return false;
  }
  for (auto* m : {&files, &old_files, &new_files}) m->erase(shared);
  if (files == old_files) return true;
  for (const auto& [name, bytes] : files) {
    if (!new_files.contains(name) || new_files.at(name) != bytes) return false;
  }
  return files.contains("FLAG007") && (snapshot_failed || files.contains("snapshot_007.json"));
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

  for (const bool and_after : {true, false}) {
    for (int crash_at = 0;; ++crash_at) {
      SCOPED_TRACE(::testing::Message() << (and_after ? "from step " : "at step ") << crash_at);
      fs::remove_all(g->save.root());
      fs::create_directories(g->save.root());
      for (const auto& [name, bytes] : old_files) g->save.write(name, bytes);
      ASSERT_TRUE(rt.load_slot(7));
      ASSERT_TRUE(rt.vm.state.wait_state == old_state.wait_state);
      g->click();
      auto io = std::make_shared<CrashingIo>(crash_at, and_after);
      rt.host->set_save_io(io);
      const auto saved = rt.save_slot(7);
      const bool snapshot_failed =
          !saved && saved.error().message() == "runtime error: failed writing snapshot_007.json";
      rt.host->set_save_io(system_save_io());

      auto reopened = g->open_again();  // finishes or drops what the fault left
      const auto files = slot_files(g->save.root());
      if (and_after) {
        EXPECT_TRUE(files == old_files || files == new_files);
      } else {
        EXPECT_TRUE(holds_one_save(files, old_files, new_files, snapshot_failed));
      }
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
}

// Fails one step of the temporaries of one file: creating, writing, syncing
// or renaming it into place.
class FileFaultIo final : public SaveIo {
 public:
  enum class Step { Create, Write, Sync, Rename };
  FileFaultIo(std::string name, Step step, int error)
      : prefix_(std::string(kSaveTemporaryPrefix) + name + "#"), step_(step), error_(error) {}
  int create(const fs::path& path, int& fd) override {
    const bool target = path.filename().string().starts_with(prefix_);
    if (target && step_ == Step::Create) return error_;
    const int err = SaveIo::create(path, fd);
    if (err == 0 && target) target_fd_ = fd;
    return err;
  }
  int write_all(int fd, const std::uint8_t* data, std::size_t size) override {
    if (!fails(fd, Step::Write)) return SaveIo::write_all(fd, data, size);
    (void)SaveIo::write_all(fd, data, size / 3);  // the room ran out partway
    return error_;
  }
  int sync(int fd) override { return fails(fd, Step::Sync) ? error_ : SaveIo::sync(fd); }
  int rename(const fs::path& from, const fs::path& to) override {
    const bool target = from.filename().string().starts_with(prefix_);
    return target && step_ == Step::Rename ? error_ : SaveIo::rename(from, to);
  }

 private:
  // Once: a later file may get the same descriptor number.
  bool fails(int fd, Step step) {
    if (fd != target_fd_ || step != step_) return false;
    target_fd_ = -1;
    return true;
  }

  std::string prefix_;
  Step step_;
  int error_;
  int target_fd_ = -1;
};

TEST(SaveSlots, AFileLeftOutOfASaveTakesTheSlotsOldOneWithIt) {
  auto g = sample_game();
  Runtime& rt = *g->rt;
  ASSERT_TRUE(rt.save_slot(1));
  const auto old_files = slot_files(g->save.root());
  g->click();
  const VmState new_state = rt.vm.state;
  ASSERT_TRUE(rt.save_slot(1));
  const auto new_files = slot_files(g->save.root());

  using Step = FileFaultIo::Step;
  for (const char* name : {"thm001", "SaveData001.dat", "onemes.dat"}) {
    for (const Step step : {Step::Create, Step::Write, Step::Sync, Step::Rename}) {
      for (const int error : {ENOSPC, EIO}) {
        SCOPED_TRACE(::testing::Message()
                     << name << " step " << static_cast<int>(step) << " " << std::strerror(error));
        fs::remove_all(g->save.root());
        fs::create_directories(g->save.root());
        for (const auto& [file, bytes] : old_files) g->save.write(file, bytes);
        ASSERT_TRUE(rt.load_slot(1));
        g->click();
        rt.host->set_save_io(std::make_shared<FileFaultIo>(name, step, error));
        const std::uint64_t written = rt.host->stats.saves_written;
        const std::uint64_t saves = rt.counters().slot_saves();
        EXPECT_TRUE(rt.save_slot(1));  // the save goes on without that file
        rt.host->set_save_io(system_save_io());
        EXPECT_EQ(rt.host->stats.saves_written, written + 4);
        EXPECT_EQ(rt.counters().slot_saves(), saves + 1);

        auto expected = new_files;
        if (std::string_view(name) == kOneMesFileName) {
          expected[name] = old_files.at(name);  // shared by every slot: kept
        } else {
          expected.erase(name);  // the slot's old one is gone
        }
        EXPECT_EQ(slot_files(g->save.root()), expected);

        auto reopened = g->open_again();
        ASSERT_TRUE(reopened->boot());
        ASSERT_TRUE(reopened->load_slot(1));
        EXPECT_EQ(reopened->vm.state.pc, new_state.pc);
      }
    }
  }
}

// The sample game with a save of one slot taken, its files and the state
// saved.
struct SavedGame {
  std::unique_ptr<SceneGame> g;
  std::map<std::string, Bytes> files;
  VmState state;
};

SavedGame saved_game(std::int32_t slot) {
  auto g = sample_game();
  EXPECT_TRUE(g->rt->save_slot(slot));
  auto files = slot_files(g->save.root());
  VmState state = g->rt->vm.state;
  return {std::move(g), std::move(files), std::move(state)};
}

TEST(SaveSlots, AFlagFileThatCannotBePutInPlaceKeepsTheOldSave) {
  auto [g, old_files, old_state] = saved_game(5);
  Runtime& rt = *g->rt;
  g->click();
  rt.host->set_save_io(
      std::make_shared<FileFaultIo>("FLAG005", FileFaultIo::Step::Rename, EIO));
  const std::uint64_t written = rt.host->stats.saves_written;
  const auto saved = rt.save_slot(5);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "runtime error: failed writing FLAG005");
  EXPECT_EQ(rt.host->stats.saves_written, written);
  EXPECT_EQ(folder_names(g->save.root()).size(), old_files.size());  // no commit record
  EXPECT_EQ(slot_files(g->save.root()), old_files);
  ASSERT_TRUE(rt.load_slot(5));  // the same faulty folder: nothing is left unfinished
  EXPECT_EQ(rt.vm.state, old_state);
}

TEST(SaveSlots, ASnapshotThatCannotBePutInPlaceLeavesTheNewSaveOnItsFlagFiles) {
  auto [g, old_files, old_state] = saved_game(33);
  Runtime& rt = *g->rt;
  const fs::path root = g->save.root();
  g->click();
  ASSERT_TRUE(rt.save_slot(33));
  auto expected = slot_files(root);
  ASSERT_EQ(expected.erase("snapshot_033.json"), 1u);
  const std::string snapshot_path = g->save.path("snapshot_033.json").string();
  const auto metadata = [](const Bytes& bytes) { return SaveMetadataTable::parse(bytes).value(); };
  const SaveMetadataTable new_metadata = metadata(expected.at("SaveData033.dat"));
  ASSERT_NE(metadata(old_files.at("SaveData033.dat")), new_metadata);

  for (const bool directory : {true, false}) {
    SCOPED_TRACE(directory ? "a folder stands at the snapshot" : "the snapshot's rename fails");
    fs::remove_all(root);
    fs::create_directories(root);
    for (const auto& [name, bytes] : old_files) g->save.write(name, bytes);
    ASSERT_TRUE(rt.load_slot(33));
    g->click();
    if (directory) {
      fs::remove(snapshot_path);  // the folder takes the old snapshot's place
      fs::create_directory(snapshot_path);
    } else {
      rt.host->set_save_io(std::make_shared<FileFaultIo>("snapshot_033.json",
                                                         FileFaultIo::Step::Rename, EIO));
    }
    // The failure is this save's own, and the next save meets only it again.
    for (int attempt = 0; attempt < 2; ++attempt) {
      SCOPED_TRACE(attempt);
      const std::uint64_t written = rt.host->stats.saves_written;
      const std::uint64_t saves = rt.counters().slot_saves();
      const auto saved = rt.save_slot(33);
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error().message(), "runtime error: failed writing snapshot_033.json");
      EXPECT_EQ(rt.host->stats.saves_written, written + 4);
      EXPECT_EQ(rt.counters().slot_saves(), saves);
      EXPECT_EQ(slot_files(root), expected);  // no temporary, no commit record
      EXPECT_EQ(fs::is_directory(snapshot_path), directory);
    }

    // Loading takes the flag files, here and in another run of the game.
    auto reopened = g->open_again();
    ASSERT_TRUE(reopened->boot());
    for (Runtime* r : {&rt, reopened.get()}) {
      ASSERT_TRUE(r->load_slot(33));
      EXPECT_EQ(r->vm.state.save_metadata, new_metadata);  // the new save's
      EXPECT_NE(r->vm.state.sysvar_int(r->vm.state.text_mode_index()) & kTextModeFlagLoaded, 0);
    }
    EXPECT_EQ(slot_files(root), expected);

    // With the way clear the slot saves and loads whole again.
    rt.host->set_save_io(system_save_io());
    fs::remove_all(snapshot_path);
    g->click();
    ASSERT_TRUE(rt.save_slot(33));
    const VmState later = rt.vm.state;
    std::vector<std::string> names;
    for (const auto& [name, bytes] : slot_files(root)) names.push_back(name);
    EXPECT_EQ(names, folder_names(root));
    EXPECT_EQ(names, (std::vector<std::string>{"FLAG033", "SaveData033.dat", "onemes.dat",
                                               "snapshot_033.json", "thm033"}));
    auto again = g->open_again();
    ASSERT_TRUE(again->boot());
    ASSERT_TRUE(again->load_slot(33));
    EXPECT_EQ(again->vm.state, later);  // from the snapshot: the very state saved
  }
}

// A save folder that changes no more. With `from_commit` it changes until a
// commit record is in place and not after, as if the process had died there.
class FrozenFolderIo final : public SaveIo {
 public:
  explicit FrozenFolderIo(bool from_commit) : frozen_(!from_commit) {}
  int create(const fs::path& path, int& fd) override {
    return frozen_ ? EROFS : SaveIo::create(path, fd);
  }
  int rename(const fs::path& from, const fs::path& to) override {
    if (frozen_) return EROFS;
    const int err = SaveIo::rename(from, to);
    frozen_ = err == 0 && to.filename().string().starts_with(".quorel#commit#");
    return err;
  }
  int unlink(const fs::path& path) override { return frozen_ ? EROFS : SaveIo::unlink(path); }

 private:
  bool frozen_;
};

TEST(SaveSlots, ASlotWhoseSaveCannotBeFinishedDoesNotLoad) {
  for (const std::int32_t slot : {1, -7}) {
    SCOPED_TRACE(slot);
    auto g = sample_game();
    Runtime& rt = *g->rt;
    ASSERT_TRUE(rt.save_slot(2));
    ASSERT_TRUE(rt.save_slot(slot));
    const auto old_files = slot_files(g->save.root());
    g->click();
    const VmState new_state = rt.vm.state;

    // A second instance, as another run of the game would be.
    auto other = g->open_again();
    ASSERT_TRUE(other->boot());

    // The save is committed, then the process dies.
    rt.host->set_save_io(std::make_shared<FrozenFolderIo>(true));
    const auto cut = rt.save_slot(slot);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().message(), "runtime error: failed writing " + flag_file_name(slot));
    const auto left = slot_files(g->save.root());
    ASSERT_GT(left.size(), old_files.size());  // the commit record and the new files

    // On the folder as it is the save cannot be finished.
    other->host->set_save_io(std::make_shared<FrozenFolderIo>(false));
    const VmState before = other->vm.state;
    const auto loaded = other->load_slot(slot);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(),
              "runtime error: save slot " + flag_file_name(slot) + " has an unfinished save");
    EXPECT_EQ(other->vm.state, before);
    const auto saved = other->save_slot(slot);  // nor is another save put on top
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), loaded.error());
    EXPECT_EQ(other->vm.state, before);
    EXPECT_EQ(slot_files(g->save.root()), left);
    // Other slots load.
    ASSERT_TRUE(other->load_slot(2));

    // The next opening on a folder that can change finishes it.
    auto finished = g->open_again();
    ASSERT_TRUE(finished->boot());
    ASSERT_TRUE(finished->load_slot(slot));
    EXPECT_EQ(finished->vm.state.pc, new_state.pc);
    for (const std::string& name : folder_names(g->save.root())) {
      EXPECT_FALSE(SaveFolder::is_temporary_name(name)) << name;
    }
  }
}

}  // namespace
}  // namespace quorel
