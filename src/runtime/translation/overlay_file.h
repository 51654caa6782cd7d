// Reading a prepared overlay file named by the host. The only place this
// module reads a file, and it does so through the platform's files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "common/bytes.h"
#include "platform/game_files.h"

namespace quorel {

// Far above a whole game's translations; a larger file is refused rather than
// risking the host's memory.
inline constexpr std::uint64_t kMaxOverlayFileBytes = 64ull << 20;

// The bytes of the regular file at `path`, or none when it cannot be read or
// is larger than kMaxOverlayFileBytes.
std::optional<Bytes> read_overlay_file(const GameFiles& files, const std::filesystem::path& path);

}  // namespace quorel
