// Game and save folders for the runtime's tests, built with the fixture
// writers, and shortcuts to open a runtime or a bare host on them.
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/arc/arc_writer.h"
#include "fixtures/arc/game_dir.h"
#include "fixtures/script/mes_assembler.h"
#include "runtime/runtime.h"

namespace quorel::testing {

// A game folder and a save folder, both removed at the end of the test.
struct TestGame {
  fixtures::TempGameDir game;
  fixtures::TempGameDir save;

  RuntimeConfig config() const;
  std::unique_ptr<Runtime> open() const;
  std::unique_ptr<Runtime> open(RuntimeConfig config) const;
  // A host on the game folder as it is now, with an 800 x 600 canvas.
  std::unique_ptr<RuntimeHost> host() const;
  // The same with another save folder.
  std::unique_ptr<RuntimeHost> host(const std::filesystem::path& save_root) const;
  std::filesystem::path save_path(std::string_view name) const { return save.path(name); }
};

// A one-table script of the given instructions, ending in EXIT.
Bytes script_bytes(const std::function<void(fixtures::MesAssembler&)>& body,
                   MesLayout layout = MesLayout::OneTable);

// One second of a steady tone on a mixer bus, optionally looping.
void play_tone(Mixer& mixer, std::uint8_t bus, bool loop);

// The whole bytes of a file, or none.
std::optional<Bytes> file_bytes(const std::filesystem::path& path);

// Collects what the runtime hands to the log sink.
class CollectingSink final : public LogSink {
 public:
  void log(std::int32_t level, std::string_view text) override {
    lines.emplace_back(level, std::string(text));
  }
  std::vector<std::pair<std::int32_t, std::string>> lines;
};

// The names in a folder, sorted.
inline std::vector<std::string> folder_names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quorel::testing
