// A fuzzed game directory: the input is a list of files (a name from the
// names games use, and the file's bytes) written to a fresh folder, which is
// then inspected and mounted the way the engine opens a game: settings-INI
// search, archives from files, the foreign-engine check, the layout probe.
// Input records: 1 byte name choice, 2 bytes length (little-endian), bytes.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "arc/probing.h"
#include "arc/vfs.h"
#include "fixtures/arc/game_dir.h"
#include "runtime/game_dir_report.h"

namespace {

constexpr std::string_view kNames[] = {
    "Quorel.ini",      "game.ini",         "GAME.INI",         "game_id.ini",
    "mes.arc",         "MES.ARC",          "layer.arc",        "data.arc",
    "movie.arc",       "music.arc",        "effect.arc",       "voice.arc",
    "start.mes",       "opening.MES",      "systeminfo.json",  "a.script",
    "b.package",       "MyGame/Quorel.ini", "MyGame/mes.arc",  "MyGame/start.mes",
    "QEVIMAGE/bg.akb", "Image/bg.png",     "Data/x.bin",       "files/QEVIMAGE/c.rmt",
    "ini/game.ini",    "sub/deeper/x.mes", "rmt.arc",          "script.arc",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  if (size > 65536) return 0;
  fixtures::TempGameDir dir;
  std::size_t pos = 0;
  for (int files = 0; files < 12 && pos + 3 <= size; ++files) {
    const std::string_view name = kNames[data[pos] % std::size(kNames)];
    std::size_t len = static_cast<std::size_t>(data[pos + 1]) | (std::size_t{data[pos + 2]} << 8);
    pos += 3;
    if (len > size - pos) len = size - pos;
    dir.write(name, ByteView(data + pos, len));
    pos += len;
  }
  const InspectResult r = inspect_game_dir(dir.root().string());
  if (r.code < kInspectBroken || r.code > kInspectValid) __builtin_trap();
  (void)r.json_text();
  (void)find_settings_ini(dir.root());
  (void)resolve_game_layout(dir.root());
  if (auto fs = mount_game_dir(dir.root())) {
    (void)detect_foreign_engine(dir.root(), fs->archives());
    (void)detect_screen_size(fs->archives());
    (void)fs->open_any(ResourceKind::Script, "start.mes");
  }
  return 0;
}
