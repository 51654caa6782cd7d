/*
 * Finds font files on disk from a fixed list of candidate files, a fixed list of folders, and a
 * scan of those folders for font extensions. SystemFontPlaces answers named files from
 * SystemFontFiles defaults and builtin files from the fixed list. It answers system fonts from a
 * scan done on the first call and kept for the object's lifetime.
 */
#include "platform/font_places.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <system_error>

#include "common/ascii.h"

namespace quorel {

namespace fs = std::filesystem;

namespace {

bool has_font_extension(const fs::path& name) {
  const std::string file = name.filename().native();
  const std::size_t dot = file.rfind('.');
  // A name whose only dot is its first character, such as ".ttf", has no extension; the comparison
  // ignores ASCII case, so "A.TTF" matches.
  if (dot == std::string::npos || dot == 0) return false;
  const std::string ext = ascii_lower(std::string_view(file).substr(dot + 1));
  return ext == "ttf" || ext == "otf" || ext == "ttc" || ext == "otc";
}

class SystemFontPlaces final : public FontPlaces {
 public:
  const SystemFontFiles& named_files() const override { return named_; }
  std::span<const fs::path> builtin_files() const override { return default_builtin_font_files(); }
  const SystemFonts& system_fonts() const override {
    // Listed when shaped text first needs it, not at create: most games
    // never do.
    std::call_once(listed_, [this] {
      const auto dirs = default_system_font_dirs();
      system_.dirs.assign(dirs.begin(), dirs.end());
      try {
        system_.files = list_font_files_in(dirs);
      } catch (...) {
        system_.files.clear();
      }
    });
    return system_;
  }

 private:
  SystemFontFiles named_;
  mutable std::once_flag listed_;
  mutable SystemFonts system_;
};

}  // namespace

std::shared_ptr<const FontPlaces> make_system_font_places() {
  return std::make_shared<SystemFontPlaces>();
}

std::span<const fs::path> default_builtin_font_files() {
  static const std::array<fs::path, 17> kPaths = {
      "/usr/share/fonts/truetype/vlgothic/VL-PGothic-Regular.ttf",
      "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf",
      "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
      "/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc",
      "/usr/share/fonts/truetype/takao-gothic/TakaoPGothic.ttf",
      "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
      "/System/Library/Fonts/Hiragino Sans GB.ttc",
      "/System/Library/Fonts/Supplemental/Arial Unicode.ttf",
      "/System/Library/Fonts/AppleSDGothicNeo.ttc",
      "/System/Library/Fonts/Core/AppleSDGothicNeo.ttc",
      "/System/Library/Fonts/Helvetica.ttc",
      "/system/fonts/NotoSansCJK-Regular.ttc",
      "/system/fonts/Roboto-VF.ttf",
      "/system/fonts/Roboto-Regular.ttf",
      "/system/fonts/NotoSans-Regular.ttf",
      "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
  };
  return kPaths;
}

std::span<const fs::path> default_system_font_dirs() {
  static const std::array<fs::path, 3> kDirs = {"/system/fonts", "/product/fonts",
                                                "/system_ext/fonts"};
  return kDirs;
}

std::vector<fs::path> list_font_files_in(std::span<const fs::path> dirs) {
  std::vector<fs::path> files;
  for (const auto& dir : dirs) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    // A folder that cannot be opened is skipped; an error while advancing ends only that folder
    // and keeps what it already gave.
    if (ec) continue;
    const fs::directory_iterator end;
    while (it != end) {
      const fs::path name = it->path().filename();
      if (name != "." && name != ".." && has_font_extension(name)) {
        const fs::path path = dir / name;
        std::error_code status_ec;
        if (fs::is_regular_file(path, status_ec)) files.push_back(path);
      }
      it.increment(ec);
      if (ec) break;
    }
  }
  // Sorting spans all folders together, so the result is ordered by path rather than by folder
  // order.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace quorel
