// Where the engine looks for font files beyond the ones the host names: the
// system files create offers by name, the files tried when no configured
// font loads, and the system's font folders that per-script fallback
// searches. Everything here is a place, never a parsed font.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quorel {

// The system font files create tries by name: a CJK font, a Latin font and a
// last resort. The defaults are the phone's.
struct SystemFontFiles {
  std::vector<std::string> cjk = {"/system/fonts/NotoSansCJK-Regular.ttc",
                                  "/system/fonts/NotoSerifCJK-Regular.ttc"};
  std::vector<std::string> latin = {"/system/fonts/Roboto-Regular.ttf",
                                    "/system/fonts/RobotoStatic-Regular.ttf",
                                    "/system/fonts/Roboto-VF.ttf"};
  std::string last_resort = "/system/fonts/DroidSansFallback.ttf";
};

// The system's font folders, in search order, and the font files in them.
struct SystemFonts {
  std::vector<std::filesystem::path> dirs;
  std::vector<std::filesystem::path> files;  // sorted by path
};

class FontPlaces {
 public:
  virtual ~FontPlaces() = default;
  virtual const SystemFontFiles& named_files() const = 0;
  // Tried in order after the configured candidates for the primary font.
  virtual std::span<const std::filesystem::path> builtin_files() const = 0;
  // The folders and their files; the same record for the object's lifetime.
  virtual const SystemFonts& system_fonts() const = 0;
};

// Fixed lists, as given: what a host with its own font set, or a test,
// hands in.
class ListedFontPlaces final : public FontPlaces {
 public:
  ListedFontPlaces(SystemFontFiles named, std::vector<std::filesystem::path> builtin,
                   SystemFonts system)
      : named_(std::move(named)), builtin_(std::move(builtin)), system_(std::move(system)) {}
  const SystemFontFiles& named_files() const override { return named_; }
  std::span<const std::filesystem::path> builtin_files() const override { return builtin_; }
  const SystemFonts& system_fonts() const override { return system_; }

 private:
  SystemFontFiles named_;
  std::vector<std::filesystem::path> builtin_;
  SystemFonts system_;
};

// The places of a Linux desktop, a Mac and an Android phone together: a
// missing file or folder is simply skipped. The folders are listed on first
// use, once per object.
std::shared_ptr<const FontPlaces> make_system_font_places();

// The system font files tried after the configured candidates, in order.
std::span<const std::filesystem::path> default_builtin_font_files();
// The phone's font folders: /system/fonts, /product/fonts, /system_ext/fonts.
std::span<const std::filesystem::path> default_system_font_dirs();

// Regular files ending in .ttf, .otf, .ttc or .otc (any case) directly in
// the folders, sorted by path component by component.
std::vector<std::filesystem::path> list_font_files_in(std::span<const std::filesystem::path> dirs);

}  // namespace quorel
