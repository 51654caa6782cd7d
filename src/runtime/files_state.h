// The game's files and settings: the asset store, the save folder, the
// settings INI with what scripts wrote over it, and the key states scripts
// ask about. Implemented by host_files.cpp and host_settings.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "arc/settings.h"
#include "arc/vfs.h"
#include "common/ascii.h"
#include "runtime/save_dir.h"
#include "vm/value.h"

namespace quorel {

// What scripts write over the settings is found again whatever the case of
// its section and key.
class FilesState {
 public:
  FilesState(AssetFs assets_in, std::filesystem::path save_root_in, GameSettings settings_in,
             std::shared_ptr<SaveIo> save_io_in)
      : assets(std::move(assets_in)),
        save_root(std::move(save_root_in)),
        settings(std::move(settings_in)),
        save_io(std::move(save_io_in)) {}

  AssetFs assets;
  std::filesystem::path save_root;
  GameSettings settings;
  std::map<std::int32_t, bool> key_states;
  // Every read and write of the save folder goes through this: the platform's,
  // which tests swap.
  std::shared_ptr<SaveIo> save_io;

  void override_setting(std::string_view section, std::string_view key, VmValue value) {
    settings_overrides_[{ascii_lower(section), ascii_lower(key)}] = std::move(value);
  }
  // What a script wrote under (section, key), if anything.
  const VmValue* setting_override(std::string_view section, std::string_view key) const {
    const auto found = settings_overrides_.find({ascii_lower(section), ascii_lower(key)});
    return found == settings_overrides_.end() ? nullptr : &found->second;
  }
  std::size_t settings_override_count() const { return settings_overrides_.size(); }
  void clear_setting_overrides() { settings_overrides_.clear(); }

 private:
  // Keyed by ASCII-lower-cased (section, key).
  std::map<std::pair<std::string, std::string>, VmValue> settings_overrides_;
};

}  // namespace quorel
