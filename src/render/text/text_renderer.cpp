/*
 * Picks, for each code point, the font that draws it, and caches rasterised glyphs by code point
 * and size. The first font that parses becomes the primary. Later ones are queued as fallbacks
 * whose files are parsed only when a lookup reaches them. Lookup tries the custom font, the
 * primary, the parsed fallbacks and then the lazy passes. Every change that can alter that answer
 * clears the glyph cache, because cache keys name no font. Registered paths and lower-cased file
 * names keep one file from being queued twice.
 */
#include "render/text/text_renderer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>

#include "render/text/font_files.h"

namespace quorel {
namespace {

constexpr const char* kNoFontFound = "no system Japanese/Unicode TTF/OTF font found";
constexpr const char* kBadFaceData =
    "Face data must start with 0x00010000, 0x74727565, 0x4F54544F or 0x74746366.";

// Code points in these ranges make the lazy search consider every queued fallback, whatever its
// file name.
bool is_cjk_code_point(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FA1F);
}

// The flag puts a fallback into the second lazy pass for non-CJK code points.
bool is_cjk_named(const std::filesystem::path& path) {
  const std::string name = lowercase_file_name(path);
  static constexpr const char* kFamilies[] = {"notosanscjk",    "notoserifcjk",  "sourcehansans",
                                              "sourcehanserif", "arial unicode", "stheiti",
                                              "hiragino"};
  for (const char* family : kFamilies) {
    if (name.find(family) != std::string::npos) return true;
  }
  return false;
}

// NaN gives 1 and anything below 1 is raised to 1, so 0.4 gives 1 and 16 stays 16.
float clamp_size(float size) { return std::isnan(size) ? 1.0f : std::max(size, 1.0f); }

}  // namespace

Result<TextRenderer, RenderError> TextRenderer::from_bytes(Bytes bytes) {
  QUOREL_TRY(auto font, ParsedFont::parse(std::move(bytes), 0));
  return TextRenderer(std::move(font));
}

Result<TextRenderer, RenderError> TextRenderer::from_file(const std::filesystem::path& path) {
  QUOREL_TRY(auto font, load_font_file(path, 0));
  TextRenderer renderer(std::move(font));
  // Registering the path makes add_fallback_font ignore the same file if a later candidate names
  // it again.
  renderer.primary_path_ = path;
  renderer.register_font_path(path);
  return renderer;
}

Result<TextRenderer, RenderError> TextRenderer::from_candidates(
    std::span<const std::filesystem::path> candidates,
    std::span<const std::filesystem::path> builtin_paths) {
  std::optional<TextRenderer> renderer;
  // The first file that parses becomes the primary. A file that fails leaves renderer empty, so
  // the next file is tried as primary. Files after the primary only go through add_fallback_font,
  // whose errors are dropped.
  auto load = [&](const std::filesystem::path& file) {
    if (!renderer) {
      auto made = from_file(file);
      if (made) renderer.emplace(std::move(made).value());
    } else {
      (void)renderer->add_fallback_font(file);
    }
  };
  for (const auto& candidate : candidates) {
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      load(candidate);
      continue;
    }
    std::error_code ec;
    std::filesystem::directory_iterator it(candidate, ec);
    if (ec) continue;
    std::vector<std::filesystem::path> files;
    while (auto file = font_files_in_dir(it)) files.push_back(std::move(*file));
    // Sorting makes the directory's fonts load in path order, not in iteration order.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) load(file);
  }
  for (const auto& builtin : builtin_paths) {
    struct stat st {};
    // Built-in paths need only exist; they are not required to be regular files and are never read
    // as directories.
    if (::stat(builtin.c_str(), &st) == 0) load(builtin);
  }
  if (!renderer) return Err(RenderError::font_load(kNoFontFound));
  return std::move(*renderer);
}

void TextRenderer::register_font_path(const std::filesystem::path& path) {
  known_paths_.insert(canonical_or_self(path));
  std::string name = lowercase_file_name(path);
  if (!name.empty()) known_names_.insert(std::move(name));
}

Result<void, RenderError> TextRenderer::add_fallback_font(const std::filesystem::path& path) {
  if (known_paths_.count(canonical_or_self(path)) != 0) return {};
  const std::string name = lowercase_file_name(path);
  if (!name.empty() && known_names_.count(name) != 0) return {};

  auto file = ReadOnlyFile::open(path);
  if (!file) return Err(font_file_error(file.error()));
  std::uint8_t header[12];
  // Only the 12-byte header is read now; the body is parsed only when load_fallback_for reaches
  // this font.
  if (auto read = file->read_exact(0, header, sizeof header); !read) {
    if (read.error().kind == FileError::Kind::UnexpectedEof) {
      return Err(RenderError::font_load("truncated font header: failed to fill whole buffer"));
    }
    return Err(RenderError::font_load("truncated font header: " + read.error().os_text()));
  }
  static constexpr std::uint8_t kTrueType[4] = {0, 1, 0, 0};
  // Only the first four bytes are compared, against five accepted tags.
  const bool known_tag = std::memcmp(header, kTrueType, 4) == 0 ||
                         std::memcmp(header, "true", 4) == 0 ||
                         std::memcmp(header, "ttcf", 4) == 0 ||
                         std::memcmp(header, "typ1", 4) == 0 || std::memcmp(header, "OTTO", 4) == 0;
  if (!known_tag) return Err(RenderError::font_load(kBadFaceData));

  register_font_path(path);
  FallbackFont fallback;
  fallback.path = path;
  fallback.cjk_named = is_cjk_named(path);
  fallbacks_.push_back(std::move(fallback));
  // A new fallback may now draw code points whose cached glyphs came from the primary as a last
  // resort.
  glyph_cache_.clear();
  return {};
}

Result<void, RenderError> TextRenderer::set_primary_font(Bytes bytes) {
  QUOREL_TRY(auto font, ParsedFont::parse(std::move(bytes), 0));
  replace_primary(std::move(font));
  return {};
}

// The old primary stays parsed at fallback index 0. Without a path, as when it was built from
// bytes, reset_caches never unloads it.
void TextRenderer::replace_primary(std::shared_ptr<ParsedFont> font) {
  FallbackFont old;
  old.state = FallbackFont::State::Loaded;
  old.path = std::move(primary_path_);
  old.cjk_named = old.path ? is_cjk_named(*old.path) : false;
  old.font = std::move(primary_);
  fallbacks_.insert(fallbacks_.begin(), std::move(old));
  primary_ = std::move(font);
  primary_path_.reset();
  glyph_cache_.clear();
}

Result<void, RenderError> TextRenderer::set_primary_font_file(const std::filesystem::path& path) {
  QUOREL_TRY(auto font, load_font_file(path, 0));
  replace_primary(std::move(font));
  primary_path_ = path;
  register_font_path(path);
  return {};
}

Result<void, RenderError> TextRenderer::set_custom_font(
    const std::optional<std::filesystem::path>& path) {
  if (!path) {
    if (custom_) {
      custom_.reset();
      custom_path_.reset();
      glyph_cache_.clear();
    }
    return {};
  }
  const std::filesystem::path canonical = canonical_or_self(*path);
  // Naming the font already in use, by canonical path, keeps that font and the glyph cache.
  if (custom_ && custom_path_ && canonical_or_self(*custom_path_) == canonical) return {};
  QUOREL_TRY(auto font, load_font_file(canonical, 0));
  custom_ = std::move(font);
  custom_path_ = canonical;
  glyph_cache_.clear();
  return {};
}

void TextRenderer::set_force_custom_font(bool force) {
  if (force == force_custom_font_) return;
  force_custom_font_ = force;
  glyph_cache_.clear();
}

const ParsedFont* TextRenderer::load_fallback_for(char32_t c, bool cjk_named_pass, bool any_name) {
  for (auto& fb : fallbacks_) {
    if (fb.state != FallbackFont::State::NotLoaded) continue;
    if (!any_name && fb.cjk_named != cjk_named_pass) continue;
    // Coverage is read from the file without a full parse, once, until reset_caches sets it back
    // to NotRead.
    if (fb.coverage_state == FallbackFont::CoverageState::NotRead) {
      auto coverage = read_cmap_coverage(*fb.path, 0);
      if (coverage) {
        fb.coverage_state = FallbackFont::CoverageState::Ranges;
        fb.coverage = std::move(*coverage);
      } else {
        fb.coverage_state = FallbackFont::CoverageState::Unreadable;
      }
    }
    // Known coverage that is empty or lacks the code point skips the file. Unreadable coverage
    // does not, so that file is parsed and asked directly.
    if (fb.coverage_state == FallbackFont::CoverageState::Ranges &&
        (fb.coverage.empty() || !coverage_contains(fb.coverage, c))) {
      continue;
    }
    std::shared_ptr<ParsedFont> parsed;
    if (auto font = load_font_file(*fb.path, 0)) parsed = std::move(font).value();
    // A file that fails to parse is marked Failed and loses its path, so no later pass and no
    // font_paths call sees it again.
    if (!parsed) {
      fb.state = FallbackFont::State::Failed;
      fb.path.reset();
      fb.coverage.clear();
      continue;
    }
    // The font stays Loaded even if it does not map the code point, so font_for_codepoint checks
    // it for later characters.
    fb.state = FallbackFont::State::Loaded;
    fb.font = std::move(parsed);
    fb.coverage.clear();
    fb.coverage_state = FallbackFont::CoverageState::NotRead;
    if (fb.font->maps(c)) return fb.font.get();
  }
  return nullptr;
}

// For U+4E00 matched nowhere yet, one pass covers every queued fallback. For a Latin letter,
// fallbacks with non-CJK names are tried before CJK-named ones. The primary is returned if none
// maps the code point.
const ParsedFont& TextRenderer::font_for_codepoint(char32_t c) {
  if (custom_ && custom_->maps(c)) return *custom_;
  if (primary_->maps(c)) return *primary_;
  for (const auto& fb : fallbacks_) {
    if (fb.state == FallbackFont::State::Loaded && fb.font->maps(c)) return *fb.font;
  }
  if (fallbacks_.empty()) return *primary_;
  if (is_cjk_code_point(c)) {
    if (const ParsedFont* f = load_fallback_for(c, false, true)) return *f;
  } else {
    if (const ParsedFont* f = load_fallback_for(c, false, false)) return *f;
    if (const ParsedFont* f = load_fallback_for(c, true, false)) return *f;
  }
  return *primary_;
}

float TextRenderer::advance_width(char32_t c, float size) {
  const ParsedFont& font = font_for_codepoint(c);
  return font.advance_width(font.glyph_index(c), clamp_size(size));
}

// Sizes are keyed in tenths: 165 rasterises at 16.5 pixels.
const CachedGlyph& TextRenderer::glyph(char32_t c, std::uint32_t size_tenths) {
  const GlyphKey key{static_cast<std::uint32_t>(c), size_tenths};
  if (const auto* cached = glyph_cache_.find(key)) return **cached;
  const ParsedFont& font = font_for_codepoint(c);
  RasterGlyph raster = font.rasterize(font.glyph_index(c), static_cast<float>(size_tenths) / 10.0f);
  auto made = std::make_shared<CachedGlyph>();
  made->metrics = raster.metrics;
  made->coverage = std::move(raster.coverage);
  made->quads = make_coverage_quads(made->coverage, made->metrics.width, made->metrics.height);
  // The byte cost from glyph_bytes counts against the cache's byte bound.
  const std::size_t bytes = glyph_bytes(*made);
  return *glyph_cache_.insert(key, std::move(made), bytes);
}

std::vector<std::filesystem::path> TextRenderer::font_paths() const {
  std::vector<std::filesystem::path> paths;
  if (primary_path_) paths.push_back(*primary_path_);
  for (const auto& fb : fallbacks_) {
    if (fb.state != FallbackFont::State::Failed && fb.path) paths.push_back(*fb.path);
  }
  return paths;
}

// Only fallbacks with a path are unloaded, since they can be parsed again; their coverage is
// reread on the next lookup.
void TextRenderer::reset_caches() {
  glyph_cache_.clear();
  for (auto& fb : fallbacks_) {
    if (fb.state == FallbackFont::State::Loaded && fb.path) {
      fb.state = FallbackFont::State::NotLoaded;
      fb.font.reset();
      fb.coverage_state = FallbackFont::CoverageState::NotRead;
      fb.coverage.clear();
    }
  }
}

}  // namespace quorel
