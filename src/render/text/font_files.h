// Finding font files: directory scans, file-name keys
// for de-duplication and the custom-font policy text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/file_read.h"
#include "common/result.h"
#include "platform/mapped_file.h"
#include "render/render_error.h"
#include "render/text/parsed_font.h"

namespace quorel {

// Larger font files are refused rather than risking the host's address
// space (the largest real collections are far below this).
inline constexpr std::uint64_t kMaxFontBytes = 256ull << 20;

// The render error of a failed font-file read.
RenderError font_file_error(const FileError& e);

// A whole font file, a regular file of at most kMaxFontBytes, mapped rather
// than read and shared with every other user of the same file in the process.
Result<std::shared_ptr<const MappedFile>, RenderError> map_font_file(
    const std::filesystem::path& path);
// Face `face_index` of the font file at `path`, parsed over that mapping.
Result<std::shared_ptr<ParsedFont>, RenderError> load_font_file(const std::filesystem::path& path,
                                                                std::uint32_t face_index);

// The last component of `path` when it is a normal name and valid UTF-8,
// ASCII-lower-cased; else "".
std::string lowercase_file_name(const std::filesystem::path& path);

// The next entry of the listing whose extension, ASCII-lower-cased, is "ttf",
// "otf" or "ttc"; unreadable entries are skipped. nullopt at the end.
std::optional<std::filesystem::path> font_files_in_dir(std::filesystem::directory_iterator& it);

// True for "force", "forceall" or "force_all", ignoring case and surrounding blanks.
bool parse_force_policy(std::string_view policy);

// The path resolved against the file system, or `path` unchanged when that fails.
std::filesystem::path canonical_or_self(const std::filesystem::path& path);

}  // namespace quorel
