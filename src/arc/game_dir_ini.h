// The INI reader used while a game directory is probed and mounted: the same
// grammar as IniDocument, kept in hash maps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/bytes.h"
#include "ini/ini.h"

namespace quorel {

class GameDirIni
    : public IniSections<
          std::unordered_map<std::string, std::unordered_map<std::string, std::string>>> {
 public:
  static GameDirIni parse(ByteView bytes);
};

}  // namespace quorel
