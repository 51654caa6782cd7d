// The game's files and settings: the asset store, the save folder, the
// settings INI with what scripts wrote over it, and the key states scripts
// ask about. Implemented by host_files.cpp and host_settings.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "arc/settings.h"
#include "arc/vfs.h"
#include "runtime/save_dir.h"
#include "vm/value.h"

namespace quorel {

struct FilesState {
  AssetFs assets;
  std::filesystem::path save_root;
  GameSettings settings;
  // Settings written by scripts, keyed by ASCII-lower-cased (section, key).
  std::map<std::pair<std::string, std::string>, VmValue> settings_overrides;
  std::map<std::int32_t, bool> key_states;
  // Every write into the save folder goes through this: the platform's,
  // which tests swap.
  std::shared_ptr<SaveIo> save_io;
};

}  // namespace quorel
