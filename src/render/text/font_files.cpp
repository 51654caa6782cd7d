/*
 * Maps and parses font files under the kMaxFontBytes limit, turning FileError kinds into
 * RenderError text. Also holds the path helpers of font discovery: a lower-cased file-name key, a
 * resumable scan for .ttf, .otf and .ttc entries, the force-policy test and resolution that falls
 * back to the path itself.
 */
#include "render/text/font_files.h"

#include <cerrno>
#include <system_error>

#include "common/ascii.h"
#include "common/format.h"
#include "encoding/unicode.h"

namespace quorel {
namespace {}  // namespace

RenderError font_file_error(const FileError& e) {
  switch (e.kind) {
    case FileError::Kind::Os:
      return RenderError::io(e.os_text());
    case FileError::Kind::NotRegular:
      return RenderError::io("not a regular file");
    case FileError::Kind::TooLarge:
      return RenderError::io(format("font file too large ({} bytes, limit {})", e.size, e.limit));
    case FileError::Kind::OutOfMemory:
      // Running out of memory is reported with the system's text for ENOMEM.
      return RenderError::io(FileError{FileError::Kind::Os, ENOMEM}.os_text());
    case FileError::Kind::UnexpectedEof:
      return RenderError::io("unexpected end of file");
    case FileError::Kind::BadOffset:
      // BadOffset, and any value outside the listed kinds, falls through to the text after the
      // switch.
      break;
  }
  return RenderError::io("offset out of range");
}

Result<std::shared_ptr<const MappedFile>, RenderError> map_font_file(
    const std::filesystem::path& path) {
  auto file = MappedFile::open(path, kMaxFontBytes);
  if (!file) return Err(font_file_error(file.error()));
  return std::move(file).value();
}

Result<std::shared_ptr<ParsedFont>, RenderError> load_font_file(const std::filesystem::path& path,
                                                                std::uint32_t face_index) {
  QUOREL_TRY(auto file, map_font_file(path));
  return ParsedFont::parse(std::move(file), face_index);
}

std::string lowercase_file_name(const std::filesystem::path& path) {
  // "." components after the first and empty trailing ones do not name anything.
  std::filesystem::path last;
  bool first = true;
  // std::filesystem yields an empty last component for a trailing separator, and both it and "."
  // after the first component are skipped. Example: "/fonts/Noto.TTF/" iterates "/", "fonts",
  // "Noto.TTF", "" and gives "noto.ttf". "./" keeps only its leading "." and so gives "".
  for (const auto& part : path) {
    const bool skip = part.empty() || (!first && part == ".");
    first = false;
    if (!skip) last = part;
  }
  // A path that is only a root, such as "/", leaves the root itself as last, and that names no
  // file.
  if (last.empty() || last == "." || last == ".." || last == path.root_name() ||
      last == path.root_directory()) {
    return {};
  }
  const std::string name = last.native();
  if (!is_valid_utf8(name)) return {};
  return ascii_lower(name);
}

std::optional<std::filesystem::path> font_files_in_dir(std::filesystem::directory_iterator& it) {
  const std::filesystem::directory_iterator end;
  while (it != end) {
    const std::filesystem::path entry = it->path();
    std::error_code ec;
    // The iterator moves on before the entry is examined, so the next call resumes after the entry
    // returned. An increment error sets it to end, so the listing stops after this entry.
    it.increment(ec);
    if (ec) it = end;
    // path::extension already ignores a leading dot (".ttf" has none).
    const std::string ext = entry.filename().extension().native();
    // Fewer than two characters means no extension or a bare dot, as in "font.". Example: "A.TTC"
    // gives ".TTC", then "TTC", then "ttc", which is returned.
    if (ext.size() < 2) continue;
    const std::string_view bare = std::string_view(ext).substr(1);
    if (!is_valid_utf8(bare)) continue;
    const std::string lower = ascii_lower(bare);
    if (lower == "ttf" || lower == "otf" || lower == "ttc") return entry;
  }
  return std::nullopt;
}

bool parse_force_policy(std::string_view policy) {
  // Blanks are trimmed before lowering, so " ForceAll " passes, but "force all" with an inner
  // space does not.
  const std::string lower = ascii_lower(trim_white_space(policy));
  return lower == "force" || lower == "forceall" || lower == "force_all";
}

std::filesystem::path canonical_or_self(const std::filesystem::path& path) {
  std::error_code ec;
  // canonical needs the path to exist, so a missing or unreadable path comes back as given.
  auto resolved = std::filesystem::canonical(path, ec);
  if (ec) return path;
  return resolved;
}

}  // namespace quorel
