// The INI reader used while a game directory is probed and mounted: the same
// grammar as IniDocument, kept in hash maps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "encoding/encoding.h"

namespace quorel {

class GameDirIni {
 public:
  static GameDirIni parse(ByteView bytes);

  bool has_section(std::string_view section) const;
  std::optional<std::string_view> get(std::string_view section, std::string_view key) const;
  std::optional<std::int32_t> get_i32(std::string_view section, std::string_view key) const;

  using Section = std::unordered_map<std::string, std::string>;
  const std::unordered_map<std::string, Section>& sections() const { return sections_; }

 private:
  std::unordered_map<std::string, Section> sections_;
};

}  // namespace quorel
