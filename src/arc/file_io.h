// The archive layer's file reads through the platform's game files, failures
// given as ArchiveError::Io. Files are opened, read and closed at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "arc/arc_error.h"
#include "common/bytes.h"
#include "common/file_read.h"
#include "common/result.h"
#include "platform/game_files.h"

namespace quorel {

// Whole-file reads refuse anything larger: far above any real asset, and an
// error is better than an out-of-memory crash of the host.
inline constexpr std::uint64_t kMaxAssetBytes = 512ull << 20;
inline constexpr std::uint64_t kMaxIniBytes = 4ull << 20;

// The Io error of a failed read of `path`.
ArchiveError archive_file_error(const FileError& e, const std::filesystem::path& path);

Result<std::unique_ptr<GameFile>, ArchiveError> open_game_file(const GameFiles& files,
                                                               const std::filesystem::path& path);
Result<std::uint64_t, ArchiveError> game_file_size(const GameFile& file,
                                                   const std::filesystem::path& path);
Result<void, ArchiveError> read_game_file(const GameFile& file, const std::filesystem::path& path,
                                          std::uint64_t offset, std::uint8_t* dst,
                                          std::uint64_t count);

// Status checks that follow symbolic links; a path that cannot be examined
// counts as absent.
bool exists_follow(const GameFiles& files, const std::filesystem::path& p);
bool is_dir_follow(const GameFiles& files, const std::filesystem::path& p);
bool is_file_follow(const GameFiles& files, const std::filesystem::path& p);

// Reads a whole regular file of at most `limit` bytes.
Result<Bytes, ArchiveError> read_whole_file(const GameFiles& files,
                                            const std::filesystem::path& path,
                                            std::uint64_t limit = kMaxAssetBytes);

}  // namespace quorel
