// The asset file system: one game directory as named bytes. Loose files in
// the base directories always win over archive entries; archives are asked by
// kind. Immutable after mounting except for the list of missing assets, which
// has its own lock so that misses can be recorded through a shared reference.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arc/arc_error.h"
#include "arc/archive.h"
#include "arc/resource_kind.h"
#include "common/result.h"
#include "platform/game_files.h"

namespace quorel {

struct MissingAsset {
  std::string path;                  // normalize_game_path of the request
  std::optional<ResourceKind> kind;  // none for a request made without a kind
  bool operator==(const MissingAsset&) const = default;
};

struct ArchiveSection {
  std::string_view section;
  std::string_view default_file;
  ResourceKind kind;
  std::optional<std::string_view> compression_key;
};

// The archive rows of the settings INI, in mount order.
inline constexpr ArchiveSection kArchiveSections[7] = {
    {"script", "mes.arc", ResourceKind::Script, "encode"},
    {"layer", "layer.arc", ResourceKind::Layer, std::nullopt},
    {"data", "data.arc", ResourceKind::Data, "encode"},
    {"movie", "movie.arc", ResourceKind::Movie, "encode"},
    {"music", "music.arc", ResourceKind::Music, std::nullopt},
    {"effect", "effect.arc", ResourceKind::Effect, std::nullopt},
    {"voice", "voice.arc", ResourceKind::Voice, std::nullopt},
};

// Loose-file folders below the game root, in lookup order.
inline constexpr std::string_view kExtraLooseFolders[4] = {"QEVIMAGE", "Image", "Data",
                                                           "files/QEVIMAGE"};

inline constexpr std::size_t kMissingAssetLimit = 32;

// The game-relative form of a requested path kept for diagnostics.
std::string normalize_game_path(std::string_view path);

class AssetFs {
 public:
  // Everything is read through `files`.
  explicit AssetFs(std::filesystem::path root,
                   std::shared_ptr<const GameFiles> files = make_system_game_files());

  const std::filesystem::path& game_root() const { return root_; }
  const GameFiles& files() const { return *files_; }
  const std::shared_ptr<const GameFiles>& shared_files() const { return files_; }
  const std::optional<std::filesystem::path>& settings_ini() const { return settings_ini_; }
  const std::vector<std::filesystem::path>& base_dirs() const { return base_dirs_; }
  const std::vector<ArchiveMount>& archives() const { return archives_; }
  const std::vector<std::string>& warnings() const { return warnings_; }

  std::optional<std::filesystem::path> find_loose(std::string_view name) const;
  // Loose files, then the archives of `kind`.
  Result<Bytes, ArchiveError> open(ResourceKind kind, std::string_view name) const;
  // As open; a NotFound result is also recorded as missing.
  Result<Bytes, ArchiveError> open_logged(ResourceKind kind, std::string_view name) const;
  // Loose files, the archives of `kind`, then every archive in kind order.
  Result<Bytes, ArchiveError> open_any(ResourceKind kind, std::string_view name) const;
  Result<Bytes, ArchiveError> open_fallback(std::string_view name) const;
  bool exists(ResourceKind kind, std::string_view name) const;
  bool exists_any(std::string_view name) const;
  std::vector<std::string> list_names(ResourceKind kind) const;

  void record_miss(std::optional<ResourceKind> kind, std::string_view name) const;
  // Oldest first.
  std::vector<MissingAsset> missing_assets() const;

  // Mounting steps.
  void set_settings_ini(std::optional<std::filesystem::path> p) { settings_ini_ = std::move(p); }
  void add_base_dir(std::filesystem::path dir) { base_dirs_.push_back(std::move(dir)); }
  void add_archive(ResourceKind kind, MountedArchive archive) {
    archives_.push_back({kind, std::move(archive)});
  }
  void add_warning(std::string text) { warnings_.push_back(std::move(text)); }

 private:
  // Reads a loose file or the first archive entry of `kind` that the key finds;
  // none when neither exists.
  std::optional<Result<Bytes, ArchiveError>> open_in_kind(ResourceKind kind, std::string_view name,
                                                          std::string_view key) const;

  struct MissingRing {
    std::mutex mutex;
    std::array<MissingAsset, kMissingAssetLimit> items;
    std::size_t head = 0;  // index of the oldest record
    std::size_t count = 0;
  };

  std::filesystem::path root_;
  std::shared_ptr<const GameFiles> files_;
  std::optional<std::filesystem::path> settings_ini_;
  std::vector<std::filesystem::path> base_dirs_;
  std::vector<ArchiveMount> archives_;
  std::vector<std::string> warnings_;
  std::unique_ptr<MissingRing> missing_;
};

// Fails only when the root is not a readable directory; single archives that
// cannot be mounted become warnings.
Result<AssetFs, ArchiveError> mount_game_dir(
    const std::filesystem::path& root,
    std::shared_ptr<const GameFiles> files = make_system_game_files());

// The path of an archive file named by the settings INI, looked up in the
// base directories (then by its last component alone).
std::optional<std::filesystem::path> find_archive_file(const AssetFs& fs, std::string_view name);

}  // namespace quorel
