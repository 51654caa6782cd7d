// Script-written names through the path functions: cleaning, the game-path
// form kept for diagnostics, and the case-insensitive resolution over a
// small tree, which must never answer a path outside the tree's base folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "arc/probing.h"
#include "arc/vfs.h"
#include "fixtures/arc/game_dir.h"

namespace {

struct Tree {
  quorel::fixtures::TempGameDir dir;
  std::filesystem::path base;
  Tree() {
    dir.write_text("outside.txt", "x");
    dir.write_text("game/Image/BG01.png", "x");
    dir.write_text("game/\xC3\x89t\xC3\xA9/\xC3\x84.txt", "x");
    dir.write_text("game/a/b/c.mes", "x");
    dir.mkdir("game/empty");
    base = std::filesystem::weakly_canonical(dir.path("game"));
  }
};

Tree& tree() {
  static Tree t;
  return t;
}

bool below(const std::filesystem::path& p, const std::filesystem::path& base) {
  const std::filesystem::path c = std::filesystem::weakly_canonical(p);
  auto b = base.begin();
  auto i = c.begin();
  for (; b != base.end(); ++b, ++i) {
    if (i == c.end() || *i != *b) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  if (size > 1024) return 0;
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const std::string cleaned = clean_relative_path(name);
  if (cleaned.find('\\') != std::string::npos || cleaned.find("//") != std::string::npos ||
      cleaned.starts_with('/')) {
    __builtin_trap();
  }
  (void)normalize_game_path(name);
  (void)path_text(name);
  Tree& t = tree();
  if (auto found = resolve_path_case_insensitive(t.base, name)) {
    if (!below(*found, t.base)) __builtin_trap();
  }
  return 0;
}
