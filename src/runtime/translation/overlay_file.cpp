#include "runtime/translation/overlay_file.h"

#include "arc/file_io.h"

namespace quorel {

std::optional<std::vector<std::uint8_t>> read_overlay_file(const std::filesystem::path& path) {
  auto bytes = read_whole_file(path, kMaxOverlayFileBytes);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

}  // namespace quorel
