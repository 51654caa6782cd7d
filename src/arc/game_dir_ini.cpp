#include "arc/game_dir_ini.h"

#include "formats/ini.h"

namespace quorel {
namespace {

class HashSink : public IniLineSink {
 public:
  explicit HashSink(std::unordered_map<std::string, GameDirIni::Section>& sections)
      : sections_(sections) {}
  void on_section(std::string name) override {
    current_ = std::move(name);
    sections_[current_];
  }
  void on_pair(std::string key, std::string value) override {
    sections_[current_][std::move(key)] = std::move(value);
  }

 private:
  std::unordered_map<std::string, GameDirIni::Section>& sections_;
  std::string current_;
};

}  // namespace

GameDirIni GameDirIni::parse(ByteView bytes) {
  GameDirIni ini;
  HashSink sink(ini.sections_);
  parse_ini_text(decode_ini_bytes(bytes), sink);
  return ini;
}

bool GameDirIni::has_section(std::string_view section) const {
  return sections_.count(ascii_lower(section)) != 0;
}

std::optional<std::string_view> GameDirIni::get(std::string_view section,
                                                std::string_view key) const {
  const auto s = sections_.find(ascii_lower(section));
  if (s == sections_.end()) return std::nullopt;
  const auto k = s->second.find(ascii_lower(key));
  if (k == s->second.end()) return std::nullopt;
  return std::string_view(k->second);
}

std::optional<std::int32_t> GameDirIni::get_i32(std::string_view section,
                                                std::string_view key) const {
  const auto v = get(section, key);
  return v ? parse_ini_i32(*v) : std::nullopt;
}

}  // namespace quorel
