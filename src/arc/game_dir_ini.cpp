/*
 * Decodes the INI bytes to text, then reads them into sections.
 */
#include "arc/game_dir_ini.h"

namespace quorel {

GameDirIni GameDirIni::parse(ByteView bytes) {
  GameDirIni ini;
  ini.read(decode_ini_bytes(bytes));
  return ini;
}

}  // namespace quorel
