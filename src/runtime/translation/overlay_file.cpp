/*
 * Reads a host-named overlay file through GameFiles, refusing failed reads and oversized files.
 */
#include "runtime/translation/overlay_file.h"

namespace quorel {

std::optional<Bytes> read_overlay_file(const GameFiles& files, const std::filesystem::path& path) {
  auto bytes = read_bounded(files, path, kMaxOverlayFileBytes);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

}  // namespace quorel
