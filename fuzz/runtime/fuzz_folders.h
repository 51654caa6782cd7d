// What the runtime's fuzz targets share: folders of the run's own and one
// booted runtime over them (opening loads fonts, far slower than a run).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "runtime/runtime.h"

namespace quorel::fuzz {

// A folder of the run's own, removed when the run ends.
struct TempFolder {
  std::filesystem::path path;
  explicit TempFolder(const char* stem) {
    std::string tmpl = (std::filesystem::temp_directory_path() / stem).string();
    if (mkdtemp(tmpl.data()) == nullptr) __builtin_trap();
    path = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

inline const TempFolder& game_folder() {
  static const TempFolder folder("quorel_fuzz_game_XXXXXX");
  return folder;
}

inline const TempFolder& save_folder() {
  static const TempFolder folder("quorel_fuzz_save_XXXXXX");
  return folder;
}

// One runtime for the whole run, booted on an empty game.
inline Runtime& booted_runtime() {
  // The folders are made first, so removed after the runtime.
  (void)game_folder();
  (void)save_folder();
  static std::unique_ptr<Runtime> rt = [] {
    RuntimeConfig c;
    c.game_root = game_folder().path.string();
    c.save_root = save_folder().path.string();
    auto opened = Runtime::open(c);
    if (!opened) __builtin_trap();
    auto r = std::move(opened).value();
    if (!r->boot()) __builtin_trap();
    return r;
  }();
  return *rt;
}

}  // namespace quorel::fuzz
