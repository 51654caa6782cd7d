// INI parsing of arbitrary bytes through both readers and the settings record.
#include "ini/ini.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "arc/game_dir_ini.h"
#include "arc/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  const ByteView bytes(data, size);
  IniDocument doc = IniDocument::from_bytes(bytes);
  const GameDirIni ini = GameDirIni::parse(bytes);
  // Both readers share one grammar: every stored pair reads the same from both.
  for (const auto& [section, keys] : doc.sections()) {
    if (!ini.has_section(section)) std::abort();
    for (const auto& [key, value] : keys) {
      const auto other = ini.get(section, key);
      if (!other || *other != value) std::abort();
      if (doc.get_i32(section, key) != ini.get_i32(section, key)) std::abort();
      (void)doc.get_u32(section, key);
    }
  }
  if (doc.sections().size() != ini.sections().size()) std::abort();
  const GameSettings settings = GameSettings::from_ini(std::move(doc));
  if (settings.script_file.empty() || settings.font_face.empty()) std::abort();
  return 0;
}
