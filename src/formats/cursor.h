// Mouse cursors in the Windows layouts games ship them in: icon directories
// (.cur, .ico), animated cursors (.ani) and the cursor resources of the game's
// executable. The readers never report a message: bytes that cannot be used
// give no result, and the caller has one cursor source less.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/game_files.h"

namespace quorel {

// One decoded cursor frame.
struct CursorImage {
  Bytes pixels;                 // width x height x 4, R, G, B, A, top row first
  std::uint32_t width = 0;      // 1..256
  std::uint32_t height = 0;     // 1..256
  std::uint32_t hotspot_x = 0;  // always inside the picture
  std::uint32_t hotspot_y = 0;
  std::uint32_t delay_ms = 0;  // 0 for a still cursor
  bool operator==(const CursorImage&) const = default;
};

// One cursor source found for a game.
struct CursorSet {
  std::vector<CursorImage> frames;
  std::optional<std::string> name;  // resource name, or the loose file's name
  std::optional<std::uint32_t> id;  // resource number
  bool operator==(const CursorSet&) const = default;
};

inline constexpr std::uint32_t kMaxCursorSide = 256;
inline constexpr std::size_t kMaxIconDirEntries = 64;
inline constexpr std::size_t kMaxAniFrames = 256;
inline constexpr std::size_t kMaxAniSteps = 256;

// An animated cursor ("RIFF" .. "ACON") or an icon directory.
std::optional<std::vector<CursorImage>> parse_cursor_file(ByteView bytes);
// One frame per step of the animation, each with its display time.
std::optional<std::vector<CursorImage>> parse_ani(ByteView bytes);
// The best-scoring picture of an icon directory, delay 0.
std::optional<CursorImage> parse_ico_cur(ByteView bytes);
// Preference among the pictures of one directory: sizes near 32..64 and deep
// colour first; a size outside 1..256 scores lowest.
std::int64_t cursor_entry_score(std::uint32_t width, std::uint32_t height,
                                std::uint32_t bits_per_pixel);
// One directory image (PNG, or a DIB in icon layout with its AND mask). The
// hints stand in for header sizes that do not give one; the hot spot is
// clamped into the picture.
std::optional<CursorImage> decode_icon_image(ByteView image, std::uint32_t width_hint,
                                             std::uint32_t height_hint, std::uint32_t hotspot_x,
                                             std::uint32_t hotspot_y);

// Executables and loose cursor files are read only up to this size.
inline constexpr std::uint64_t kMaxCursorSourceBytes = 64ull << 20;

// The cursors of a game directory: those of its first executable that has any
// (the parent folder is searched too when the game sits in an image folder),
// then its loose .cur and .ani files in name order. Never fails.
std::vector<CursorSet> discover_cursors(const std::filesystem::path& game_dir,
                                        const GameFiles& files = SystemGameFiles{});

// Cursor groups (as single-frame sets), then animated cursors, of a Windows
// executable. Never fails: a malformed file gives what could be read.
std::vector<CursorSet> extract_exe_cursors(ByteView file);

// The candidate game executables among directory entries, in the order given:
// regular .exe files of 1..64 MiB whose names do not mark an installer,
// updater or configuration tool.
std::vector<std::filesystem::path> collect_exe_files(
    const std::vector<std::filesystem::path>& entries, const GameFiles& files = SystemGameFiles{});
// The regular .cur and .ani files among directory entries.
std::vector<std::filesystem::path> collect_cursor_files(
    const std::vector<std::filesystem::path>& entries, const GameFiles& files = SystemGameFiles{});

}  // namespace quorel
