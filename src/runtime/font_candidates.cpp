/*
 * Builds the ordered list of font files to offer the text renderer, group by group, through
 * CandidateList. CandidateList drops any path that is not a regular file or that repeats one
 * already seen. The renderer's loaded fonts seed its de-duplication sets first, so none of them is
 * offered again. Each group's success flags steer the later groups: the CJK search is skipped when
 * a loaded font is pan-CJK, and the last resort comes only when neither CJK nor Simplified Chinese
 * was added.
 */
#include "runtime/font_candidates.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "common/ascii.h"
#include "render/text/font_files.h"

namespace quorel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kKonatu = "Konatu.ttf";
constexpr std::string_view kUme = "ume-pmo3.ttf";
constexpr std::string_view kSimplifiedChinese = "NotoSansCJKsc-Regular.otf";

constexpr std::array<std::string_view, 10> kScriptTags = {
    "arabic", "hebrew", "thai", "devanagari", "bengali",
    "tamil",  "armenian", "georgian", "symbols", "korean"};

std::string joined(const std::string& dir, std::string_view name) {
  return (fs::path(dir) / name).string();
}

// A pan-CJK font (not the Simplified-Chinese cut) by its file-name key.
bool is_cjk_key(const std::string& key) {
  const bool family = key.starts_with("notosanscjk") || key.starts_with("notoserifcjk");
  return family && key.find("cjksc") == std::string::npos &&
         key.find("cjk-sc") == std::string::npos;
}

bool is_roboto_key(const std::string& key) {
  return key == "roboto-vf.ttf" || key == "robotostatic-regular.ttf" ||
         key == "roboto-regular.ttf";
}

// The ordered candidate list with its two de-duplication sets.
class CandidateList {
 public:
  // Seeding records the path in both sets without checking that the file exists and without
  // listing it.
  void seed(const std::string& path) {
    canonical_.insert(canonical_or_self(path));
    const std::string key = lowercase_file_name(path);
    if (!key.empty()) keys_.insert(key);
  }

  bool add(const std::string& path) {
    if (!names_regular_file(path)) return false;
    // The canonical path is recorded before the name check. A path rejected for its file name
    // therefore still blocks its canonical form later.
    if (!canonical_.insert(canonical_or_self(path)).second) return false;
    const std::string key = lowercase_file_name(path);
    if (!key.empty() && !keys_.insert(key).second) return false;
    list_.push_back(path);
    return true;
  }

  // Tries the paths in order until one is added.
  bool add_first(const std::vector<std::string>& paths) {
    // any_of stops at the first success, so the paths after it are never tried.
    return std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return add(p); });
  }

  std::vector<std::string> take() { return std::move(list_); }

 private:
  std::set<fs::path> canonical_;
  std::set<std::string> keys_;
  std::vector<std::string> list_;
};

}  // namespace

bool names_regular_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

fs::path parent_folder(const fs::path& dir) {
  fs::path p = dir;
  // A trailing separator is dropped first: "fonts/" becomes "fonts", whose parent is empty, so a
  // bare relative folder has no parent.
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p.parent_path();
}

std::string fallback_script_tag(std::string_view file_name) {
  const std::string name = ascii_lower(file_name);
  if ((name.size() >= 16 && name.starts_with("notosans-regular")) || name == "notosans-vf.ttf") {
    return "latin_noto";
  }
  // The first tag in kScriptTags order that appears anywhere in the name wins.
  for (std::string_view tag : kScriptTags) {
    if (name.find(tag) != std::string::npos) return std::string(tag);
  }
  return {};
}

std::vector<fs::path> scan_font_dir(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  // A folder that cannot be opened yields an empty list.
  if (ec) return files;
  while (auto entry = font_files_in_dir(it)) {
    if (names_regular_file(*entry)) files.push_back(std::move(*entry));
  }
  return files;
}

std::vector<std::string> font_candidates(const FontCandidateInput& in) {
  CandidateList list;
  for (const std::string& path : in.loaded) list.seed(path);

  if (in.translation_font) list.add(*in.translation_font);
  if (in.fonts_dir) {
    list.add(joined(*in.fonts_dir, kKonatu));
    list.add(joined(*in.fonts_dir, kUme));
  }

  bool cjk_found = std::any_of(in.loaded.begin(), in.loaded.end(), [](const std::string& p) {
    return is_cjk_key(lowercase_file_name(p));
  });
  if (!cjk_found) {
    // The system CJK list is tried first, then the pan-CJK fallback fonts in the host's order.
    std::vector<std::string> tries = in.system.cjk;
    for (const std::string& p : in.system_fallback_fonts) {
      if (is_cjk_key(lowercase_file_name(p))) tries.push_back(p);
    }
    cjk_found = list.add_first(tries);
  }

  bool sc_found = false;
  if (in.fonts_dir) {
    sc_found = list.add(joined(*in.fonts_dir, kSimplifiedChinese));
    const fs::path parent = parent_folder(*in.fonts_dir);
    if (!parent.empty()) {
      // add is called before the ||, so the parent's translation copy is tried even when the
      // fonts-folder copy was already added. Either success sets sc_found.
      sc_found = list.add((parent / "translation" / kSimplifiedChinese).string()) || sc_found;
    }
  }
  if (in.translation_fonts_dir) {
    // The translation folder's Simplified-Chinese file is tried only when none was added yet. The
    // scan then adds every font file there in sorted order, and name de-duplication skips copies.
    if (!sc_found) sc_found = list.add(joined(*in.translation_fonts_dir, kSimplifiedChinese));
    std::vector<fs::path> files = scan_font_dir(*in.translation_fonts_dir);
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) list.add(f.string());
  }

  std::vector<std::string> robotos;
  for (const std::string& p : in.system_fallback_fonts) {
    if (is_roboto_key(lowercase_file_name(p))) robotos.push_back(p);
  }
  // The first Roboto-named fallback font in the host's order is tried, and only when none is added
  // does the first usable system Latin font follow.
  if (!list.add_first(robotos)) list.add_first(in.system.latin);

  if (!cjk_found && !sc_found) list.add(in.system.last_resort);

  std::set<std::string> served;
  for (const std::string& p : in.system_fallback_fonts) {
    const std::string tag = fallback_script_tag(lowercase_file_name(p));
    // One font per tag: later fallbacks with an already served tag are skipped. When add fails,
    // the tag stays open so a later font may serve it. A Korean font is also skipped once a CJK or
    // Simplified-Chinese font was added.
    if (tag.empty() || served.count(tag)) continue;
    if (tag == "korean" && (cjk_found || sc_found)) continue;
    if (list.add(p)) served.insert(tag);
  }
  return list.take();
}

}  // namespace quorel
