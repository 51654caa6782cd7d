#include "runtime/translation/overlay_file.h"

#include "common/file_read.h"

namespace quorel {

std::optional<Bytes> read_overlay_file(const std::filesystem::path& path) {
  auto bytes = read_file_bounded(path, kMaxOverlayFileBytes);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

}  // namespace quorel
