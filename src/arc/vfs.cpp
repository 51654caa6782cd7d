/*
 * Mounts a game directory as an asset file system and answers asset requests from it.
 * mount_game_dir gathers base directories for loose files (the root, the settings INI's folder,
 * extra loose folders), mounts the archives the INI names, then every other ".arc" up to two
 * levels down, guessing the kind from the name. AssetFs lookups try a loose file under each base
 * directory before the archives of the asked kind; open_any then tries every kind in enum order.
 * Misses reported through open_logged go into a bounded, mutex-guarded ring that missing_assets
 * reads oldest first.
 */
#include "arc/vfs.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "arc/file_io.h"
#include "arc/game_dir_ini.h"
#include "arc/probing.h"
#include "common/ascii.h"
#include "common/format.h"
#include "encoding/unicode.h"
#include "ini/ini.h"

namespace quorel {
namespace fs = std::filesystem;
namespace {

// Component-wise equality that ignores "." pieces and a trailing separator.
fs::path comparable(const fs::path& p) {
  fs::path n = p.lexically_normal();
  // lexically_normal turns "a/./b/" into "a/b/"; dropping the empty last piece makes it "a/b", so
  // both compare equal, while a bare root such as "/" has no relative path and is kept.
  if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
  return n;
}

// Purely lexical: no links are resolved and case is not folded, so "Data" and "data" differ.
bool same_path(const fs::path& a, const fs::path& b) { return comparable(a) == comparable(b); }

// The path relative to root, '/'-separated, when it lies below root; else its file name.
std::string shown_path(const fs::path& path, const fs::path& root) {
  const fs::path r = comparable(root);
  const fs::path p = comparable(path);
  auto ri = r.begin();
  auto pi = p.begin();
  for (; ri != r.end() && pi != p.end(); ++ri, ++pi)
    if (*ri != *pi) break;
  // Only when every root component matched and something remains: root "/g" and path
  // "/g/sub/a.arc" give "sub/a.arc", while "/other/a.arc" or the root itself give only the file
  // name.
  if (ri == r.end() && pi != p.end()) {
    std::string out;
    for (; pi != p.end(); ++pi) {
      if (!out.empty()) out += '/';
      out += path_text(pi->native());
    }
    return out;
  }
  return path_text(path.filename().native());
}

// The last component that is not empty, "." or "..".
std::string last_real_component(std::string_view cleaned) {
  std::string_view best;
  std::size_t start = 0;
  // The <= bound also visits the piece after the last slash, so "a/b/.." gives "b" and "a/b" gives
  // "b".
  while (start <= cleaned.size()) {
    std::size_t slash = cleaned.find('/', start);
    if (slash == std::string_view::npos) slash = cleaned.size();
    const std::string_view part = cleaned.substr(start, slash - start);
    if (!part.empty() && part != "." && part != "..") best = part;
    start = slash + 1;
  }
  return std::string(best);
}

}  // namespace

// Absolute paths keep only their last real component: "C:\\game\\cg\\a.png" becomes
// "C:/game/cg/a.png", the drive is cut off and "a.png" remains. Relative paths keep every piece
// except empty, "." and "..", which are dropped, not resolved: "../cg/./a.png" gives "cg/a.png".
std::string normalize_game_path(std::string_view path) {
  std::string s(trim_white_space(path));
  if (s.empty()) return s;
  std::replace(s.begin(), s.end(), '\\', '/');
  // Any ':' as second character is taken as a drive prefix.
  if (s.size() >= 2 && s[1] == ':') return last_real_component(clean_relative_path(s.substr(2)));
  if (s[0] == '/') return last_real_component(clean_relative_path(s));
  const std::string cleaned = clean_relative_path(s);
  std::string out;
  std::size_t start = 0;
  while (start <= cleaned.size()) {
    std::size_t slash = cleaned.find('/', start);
    if (slash == std::string::npos) slash = cleaned.size();
    const std::string_view part = std::string_view(cleaned).substr(start, slash - start);
    if (!part.empty() && part != "." && part != "..") {
      if (!out.empty()) out += '/';
      out += part;
    }
    start = slash + 1;
  }
  return out;
}

// std::mutex cannot be moved, so keeping the miss ring behind a pointer lets AssetFs be returned
// by value as mount_game_dir does.
AssetFs::AssetFs(fs::path root, std::shared_ptr<const GameFiles> files)
    : root_(std::move(root)),
      files_(std::move(files)),
      missing_(std::make_unique<MissingRing>()) {}

std::optional<fs::path> AssetFs::find_loose(std::string_view name) const {
  const std::string cleaned = clean_relative_path(name);
  // An empty cleaned name gives none before any directory is asked.
  if (cleaned.empty()) return std::nullopt;
  // Base directories are searched in the order added; the first existing file wins.
  for (const fs::path& base : base_dirs_) {
    if (auto p = resolve_path_case_insensitive(base, cleaned, *files_);
        p && is_file_follow(*files_, *p)) {
      return p;
    }
  }
  return std::nullopt;
}

// The outer optional separates no match (nullopt) from a match whose read failed; a failed read is
// returned as is and ends the search.
std::optional<Result<Bytes, ArchiveError>> AssetFs::open_in_kind(ResourceKind kind,
                                                                 std::string_view name,
                                                                 std::string_view key) const {
  // Loose files are found whatever the kind, so a loose file overrides archive entries of every
  // kind.
  if (auto loose = find_loose(name)) return read_whole_file(*files_, *loose);
  // Archives are searched in mount order: the INI's archives first, then scanned ones in path
  // order.
  for (const ArchiveMount& m : archives_) {
    if (m.kind != kind) continue;
    if (const ArchiveEntry* e = m.archive.find_key(key)) return m.archive.read(*e);
  }
  return std::nullopt;
}

Result<Bytes, ArchiveError> AssetFs::open(ResourceKind kind, std::string_view name) const {
  if (auto hit = open_in_kind(kind, name, normalize_entry_name(name))) return std::move(*hit);
  // The message is the kind and name joined by ':', such as "Layer:cg01.png".
  return Err(ArchiveError::not_found(format("{}:{}", resource_kind_name(kind), name)));
}

Result<Bytes, ArchiveError> AssetFs::open_logged(ResourceKind kind, std::string_view name) const {
  auto result = open(kind, name);
  // Only NotFound is recorded; a read error on an existing entry is not a miss.
  if (!result && result.error().kind == ArchiveError::Kind::NotFound) record_miss(kind, name);
  return result;
}

Result<Bytes, ArchiveError> AssetFs::open_any(ResourceKind kind, std::string_view name) const {
  // The asked kind, loose files included, comes first; only when nothing matched does every kind
  // get searched.
  if (auto hit = open_in_kind(kind, name, normalize_entry_name(name))) return std::move(*hit);
  return open_fallback(name);
}

Result<Bytes, ArchiveError> AssetFs::open_fallback(std::string_view name) const {
  const std::string key = normalize_entry_name(name);
  // Kinds are tried in enum order, not mount order, so a Script archive mounted last still comes
  // before a Layer archive mounted first.
  for (const ResourceKind kind : kAllResourceKinds) {
    for (const ArchiveMount& m : archives_) {
      if (m.kind != kind) continue;
      if (const ArchiveEntry* e = m.archive.find_key(key)) return m.archive.read(*e);
    }
  }
  return Err(ArchiveError::not_found(std::string(name)));
}

bool AssetFs::exists(ResourceKind kind, std::string_view name) const {
  // Follows open's order without reading anything, so true does not promise that a read will
  // succeed.
  if (find_loose(name)) return true;
  const std::string key = normalize_entry_name(name);
  return std::any_of(archives_.begin(), archives_.end(), [&](const ArchiveMount& m) {
    return m.kind == kind && m.archive.find_key(key) != nullptr;
  });
}

bool AssetFs::exists_any(std::string_view name) const {
  if (find_loose(name)) return true;
  const std::string key = normalize_entry_name(name);
  // Kind is ignored: any mounted archive holding the key counts.
  return std::any_of(archives_.begin(), archives_.end(),
                     [&](const ArchiveMount& m) { return m.archive.find_key(key) != nullptr; });
}

std::vector<std::string> AssetFs::list_names(ResourceKind kind) const {
  std::vector<std::string> names;
  for (const ArchiveMount& m : archives_) {
    if (m.kind != kind) continue;
    // Loose files are not listed, and a name held by several archives appears once for each.
    for (const ArchiveEntry& e : m.archive.entries()) names.emplace_back(e.display_name());
  }
  return names;
}

void AssetFs::record_miss(std::optional<ResourceKind> kind, std::string_view name) const {
  std::string path = normalize_game_path(name);
  // Names that normalize to nothing, such as "./", are not recorded.
  if (path.empty()) return;
  MissingRing& ring = *missing_;
  const std::lock_guard<std::mutex> lock(ring.mutex);
  if (ring.count > 0) {
    // The newest record sits at head + count - 1, wrapped around the ring.
    const MissingAsset& newest = ring.items[(ring.head + ring.count - 1) % kMissingAssetLimit];
    // A script asking for the same missing file every frame leaves one record.
    if (newest.kind == kind && ascii_iequals(newest.path, path)) return;
  }
  // When full, the oldest record at head is dropped by advancing head, so the ring keeps the
  // latest kMissingAssetLimit records.
  if (ring.count == kMissingAssetLimit) {
    ring.head = (ring.head + 1) % kMissingAssetLimit;
    --ring.count;
  }
  ring.items[(ring.head + ring.count) % kMissingAssetLimit] = MissingAsset{std::move(path), kind};
  ++ring.count;
}

std::vector<MissingAsset> AssetFs::missing_assets() const {
  const MissingRing& ring = *missing_;
  const std::lock_guard<std::mutex> lock(missing_->mutex);
  std::vector<MissingAsset> out;
  out.reserve(ring.count);
  for (std::size_t i = 0; i < ring.count; ++i) {
    // Read from head onward, so the result runs oldest first.
    out.push_back(ring.items[(ring.head + i) % kMissingAssetLimit]);
  }
  return out;
}

// Tries the cleaned path under each base directory, then only its last component, so
// "sub/Data.arc" still finds "data.arc" lying directly in a base directory, letter case ignored.
std::optional<fs::path> find_archive_file(const AssetFs& afs, std::string_view name) {
  const std::string cleaned = clean_relative_path(name);
  const auto search = [&](std::string_view rel) -> std::optional<fs::path> {
    for (const fs::path& base : afs.base_dirs()) {
      if (auto p = resolve_path_case_insensitive(base, rel, afs.files());
          p && is_file_follow(afs.files(), *p)) {
        return p;
      }
    }
    return std::nullopt;
  };
  if (auto p = search(cleaned)) return p;
  if (const std::size_t slash = cleaned.rfind('/'); slash != std::string::npos) {
    return search(std::string_view(cleaned).substr(slash + 1));
  }
  return std::nullopt;
}

Result<AssetFs, ArchiveError> mount_game_dir(const fs::path& root,
                                             std::shared_ptr<const GameFiles> shared_files) {
  // `shared_files` is dereferenced at once, so it must not be null.
  const GameFiles& files = *shared_files;
  if (!is_dir_follow(files, root)) {
    return Err(
        ArchiveError::io(format("game root is not a directory: {}", path_text(root.native()))));
  }
  AssetFs afs(root, shared_files);
  // Without a settings INI only the root and the extra loose folders become base directories, and
  // no archive is mounted by section.
  const auto settings = find_settings_ini(root, files).settings_ini;
  afs.set_settings_ini(settings);

  afs.add_base_dir(root);
  // The INI's folder becomes a second base so that files beside it are found; same_path avoids
  // adding the root twice when the INI lies in it.
  if (settings && !same_path(settings->parent_path(), root))
    afs.add_base_dir(settings->parent_path());
  for (const std::string_view folder : kExtraLooseFolders) {
    auto dir = resolve_path_case_insensitive(root, folder, files);
    // Folders are matched case-insensitively; a missing one is skipped, and one equal to an
    // existing base is not added again.
    if (!dir || !is_dir_follow(files, *dir)) continue;
    const auto& bases = afs.base_dirs();
    if (std::none_of(bases.begin(), bases.end(),
                     [&](const fs::path& b) { return same_path(b, *dir); })) {
      afs.add_base_dir(*dir);
    }
  }

  // Per kind, the compression flag the INI gave, absent when it gave none; scanned archives of
  // that kind take it too.
  std::array<std::optional<bool>, kAllResourceKinds.size()> explicit_flags;
  // Canonical paths the INI step tried, mounted or failed, so that the scan does not open them
  // again.
  std::set<fs::path> handled;
  // Sections naming the same file, such as effect and voice both defaulting to "data.arc", share
  // one opened archive instead of reopening it.
  std::map<fs::path, MountedArchive> opened;
  const auto kind_index = [](ResourceKind k) { return static_cast<std::size_t>(k); };

  std::optional<Bytes> settings_bytes;
  if (settings) {
    // A failed read leaves settings_bytes empty, and the INI step is skipped as if there were no
    // INI.
    if (auto bytes = read_whole_file(files, *settings, kMaxIniBytes)) {
      settings_bytes = std::move(*bytes);
    }
  }
  if (settings_bytes) {
    const GameDirIni ini = GameDirIni::parse(*settings_bytes);
    for (const ArchiveSection& row : kArchiveSections) {
      std::optional<bool> flag;
      // A row without a compression key is uncompressed, and that false also goes into
      // explicit_flags.
      if (!row.compression_key) {
        flag = false;
      } else if (auto v = ini.get_i32(row.section, *row.compression_key)) {
        flag = *v != 0;
      }
      if (flag) explicit_flags[kind_index(row.kind)] = flag;

      const auto file = ini.get(row.section, "file");
      // A section without a "file" key uses the row's default name.
      const std::string_view name = file ? *file : row.default_file;
      const auto path = find_archive_file(afs, name);
      if (!path) continue;
      // Canonical, so different spellings of or links to one file share a key.
      const fs::path canonical = files.canonical(*path);

      Result<MountedArchive, ArchiveError> archive =
          opened.count(canonical)
              ? Result<MountedArchive, ArchiveError>(opened.at(canonical))
              : MountedArchive::open(*path, flag.value_or(false), shared_files);
      // Recorded even on failure, so the scan below skips a file that would not mount.
      handled.insert(canonical);
      if (!archive) {
        afs.add_warning(format("failed to mount <game>/{} ({}): {}", shown_path(*path, root),
                               resource_kind_name(row.kind), archive.error().message()));
        continue;
      }
      // Without an explicit flag the archive counts as compressed exactly when it has packed
      // entries.
      archive->set_compressed(flag ? *flag : archive->has_packed_entries());
      // Stores this section's copy, flag included, for a later section naming the same file.
      opened.insert_or_assign(canonical, *archive);
      afs.add_archive(row.kind, std::move(*archive));
    }
  }

  std::vector<fs::path> arcs;
  // Looks at most two folder levels below the root.
  collect_files_by_extension(root, "arc", 2, arcs, files);
  // Sorted so that mount order, and with it lookup order, does not depend on directory listing
  // order.
  std::sort(arcs.begin(), arcs.end());
  for (const fs::path& file : arcs) {
    const fs::path canonical = files.canonical(file);
    // insert reports false for a file already handled by the INI step or by an earlier spelling of
    // the same file.
    if (!handled.insert(canonical).second) continue;
    const ResourceKind kind = from_archive_name(path_text(file.filename().native()));
    // The INI's flag for the guessed kind, if any, applies to every scanned archive of that kind.
    const auto flag = explicit_flags[kind_index(kind)];
    auto archive = MountedArchive::open(file, flag.value_or(false), shared_files);
    if (!archive) {
      afs.add_warning(format("skipped unreadable archive <game>/{}: {}", shown_path(file, root),
                             archive.error().message()));
      continue;
    }
    // As in the INI step, with no flag the packed entries decide.
    if (!flag) archive->set_compressed(archive->has_packed_entries());
    afs.add_archive(kind, std::move(*archive));
  }
  return afs;
}

}  // namespace quorel
