// The platform handed to Runtime::open is the one the whole runtime uses:
// the text renderer's and the shaped text's font places, the save folder's
// write steps and the report's clock.
#include <gtest/gtest.h>

#include "fixtures/sample_game/sample_game.h"
#include "fixtures/text/font_builder.h"
#include "platform/platform.h"
#include "runtime/engine_state_report.h"
#include "runtime_test_support.h"

namespace quorel {
namespace {

using namespace std::chrono_literals;
using fixtures::MesAssembler;
using testing::script_bytes;
using testing::TestGame;

// A SaveIo that counts create calls and hands each one unchanged to the base SaveIo, so a test can
// tell that saves went through this very instance.
class CountingIo final : public SaveIo {
 public:
  int create(const std::filesystem::path& path, int& fd) override {
    ++creates;
    return SaveIo::create(path, fd);
  }
  int creates = 0;
};

// One Platform with its own clock, font list and save IO is handed to open. Each part is then
// found in use: the renderer's primary font, the translation's font places and files, the save
// write and the report's timestamp.
TEST(RuntimePlatform, OneInstanceReachesTextSavesAndReports) {
  TestGame g;
  g.game.write("start.mes", script_bytes([](MesAssembler& a) { a.push_int(1); }));
  fixtures::TempDir fonts;
  const std::filesystem::path font = fonts / "only.ttf";
  fixtures::write_file(font, fixtures::build_fixture_font(fixtures::standard_fixture_spec()));

  // The second argument, 1'700'000'000'123 ms, is what timestampMs must echo; advancing the clock
  // 5 ms later must give ...128.
  auto clock = std::make_shared<ManualClock>(0ns, 1'700'000'000'123ms);
  auto io = std::make_shared<CountingIo>();
  Platform platform = system_platform();
  platform.clock = clock;
  platform.fonts = std::make_shared<ListedFontPlaces>(
      SystemFontFiles{}, std::vector<std::filesystem::path>{font}, SystemFonts{});
  platform.save_io = io;
  RuntimeConfig config = g.config();
  config.platform = platform;
  auto rt = g.open(std::move(config));
  RuntimeHost& host = *rt->host;

  // No fonts folder was given: the primary font is the platform's only file.
  ASSERT_TRUE(host.dialogue.text_renderer.get().has_value());
  EXPECT_EQ(host.dialogue.text_renderer.get()->primary_path(), font);
  // These are compared as shared pointers, so the translation must hold the platform's own
  // objects.
  EXPECT_EQ(host.translation.get().text_context.font_places, platform.fonts);
  EXPECT_EQ(host.translation.get().files, platform.game_files);

  EXPECT_TRUE(host.write_save_file("note.dat", Bytes{1, 2, 3}));
  // One save-file write means exactly one create through the counting IO.
  EXPECT_EQ(io->creates, 1);

  EngineStateRequest request;
  request.capture = {"ok", "tick_boundary", "running"};
  EXPECT_EQ(build_engine_state(*rt, request)["capture"]["timestampMs"], 1'700'000'000'123u);
  clock->advance(5ms);
  EXPECT_EQ(build_engine_state(*rt, request)["capture"]["timestampMs"], 1'700'000'000'128u);
}

// An empty font list with no fonts folder leaves the text renderer empty instead of failing the
// open.
TEST(RuntimePlatform, NoFontAnywhereMeansNoRenderer) {
  TestGame g;
  g.game.write("start.mes", script_bytes([](MesAssembler& a) { a.push_int(1); }));
  RuntimeConfig config = g.config();
  config.platform.fonts = std::make_shared<ListedFontPlaces>(
      SystemFontFiles{}, std::vector<std::filesystem::path>{}, SystemFonts{});
  auto rt = g.open(std::move(config));
  EXPECT_FALSE(rt->host->dialogue.text_renderer.get().has_value());
}

// The sample game played from files held in memory answers, step for step,
// what the same files on disk give: the frame, the line shown and the VM's
// place. No folder of the memory game exists on disk.
TEST(RuntimePlatform, PlaysAGameFromFilesHeldInMemory) {
  // The root must be absent from the disk, so every successful read below has to come from
  // MemoryGameFiles.
  const std::filesystem::path memory_root = "/quorel-memory-game/game";
  ASSERT_FALSE(std::filesystem::exists(memory_root));
  auto memory = std::make_shared<MemoryGameFiles>();
  fixtures::TempGameDir disk;
  for (const auto& f : fixtures::sample_game_files()) {
    memory->add(memory_root / f.name, f.bytes);
    disk.write(f.name, f.bytes);
  }
  fixtures::TempDir fonts;
  const std::filesystem::path font = fonts / "fixture.ttf";
  fixtures::write_file(font, fixtures::build_fixture_font(fixtures::standard_fixture_spec()));

  fixtures::TempGameDir memory_saves, disk_saves;
  // Opens with a font list holding only the fixture font and with the given game files; a failed
  // open throws, which ends the test.
  const auto open = [&](const std::filesystem::path& root, const fixtures::TempGameDir& saves,
                        std::shared_ptr<const GameFiles> files) {
    RuntimeConfig config;
    config.game_root = root.string();
    config.save_root = saves.root().string();
    config.platform.fonts = std::make_shared<ListedFontPlaces>(
        SystemFontFiles{}, std::vector<std::filesystem::path>{font}, SystemFonts{});
    config.platform.game_files = std::move(files);
    auto rt = Runtime::open(std::move(config));
    if (!rt) throw std::runtime_error(rt.error().message());
    EXPECT_TRUE(rt.value()->boot());
    return std::move(rt).value();
  };
  auto from_memory = open(memory_root, memory_saves, memory);
  auto from_disk = open(disk.root(), disk_saves, make_system_game_files());
  EXPECT_EQ(from_memory->screen_width(), fixtures::kSampleGameWidth);
  EXPECT_EQ(from_memory->probe(), from_disk->probe());
  EXPECT_FALSE(from_memory->host->files.assets.archives().empty());

  // Ticks at most 240 frames, four seconds at 60 per second, and stops once the VM is neither
  // running, yielding nor on a timer.
  const auto run_until_waiting = [](Runtime& rt) {
    for (int i = 0; i < 240; ++i) {
      rt.tick(1.0 / 60);
      const WaitState& w = rt.vm.state.wait_state;
      if (!w.running() && !w.is<WaitState::Yield>() && !w.is<WaitState::WaitTimer>()) return;
    }
  };
  std::vector<std::string> lines;
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    // Step 0 reads the first wait; later steps acknowledge input on both runtimes, so each moves
    // on by one wait in step.
    if (step > 0) {
      from_memory->vm.acknowledge_input();
      from_disk->vm.acknowledge_input();
    }
    run_until_waiting(*from_memory);
    run_until_waiting(*from_disk);
    EXPECT_EQ(from_memory->frame_checksum(), from_disk->frame_checksum());
    EXPECT_EQ(from_memory->host->dialogue.current_line(), from_disk->host->dialogue.current_line());
    EXPECT_EQ(from_memory->vm.state.pc, from_disk->vm.state.pc);
    lines.push_back(from_memory->host->dialogue.current_line());
  }
  EXPECT_EQ(lines[0], fixtures::SampleGameText::kFirstLine);
  EXPECT_EQ(lines[1], fixtures::SampleGameText::kSecondLine);
  // Both sources must miss the same assets, so the memory lookups fail exactly where the disk's
  // do.
  EXPECT_EQ(from_memory->host->files.assets.missing_assets(),
            from_disk->host->files.assets.missing_assets());
  EXPECT_FALSE(std::filesystem::exists(memory_root));
}

}  // namespace
}  // namespace quorel
