// The font store of the unshaped text path: a primary font, an optional
// custom font, fallback fonts parsed only when a character needs them, and the
// glyph cache of rasterised coverage bitmaps.
//
// A renderer has a single owner (the runtime host) and takes no lock; the
// fonts it hands out guard themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"
#include "render/surface.h"
#include "render/text/font_tables.h"
#include "render/text/glyph_cache.h"
#include "render/text/parsed_font.h"

namespace quorel {

struct FallbackFont {
  enum class State : std::uint8_t { NotLoaded, Failed, Loaded };
  enum class CoverageState : std::uint8_t { NotRead, Unreadable, Ranges };

  State state = State::NotLoaded;
  // NotLoaded: the path as it was added. Loaded: present unless the font was
  // built from bytes. Failed: absent.
  std::optional<std::filesystem::path> path;
  CoverageState coverage_state = CoverageState::NotRead;  // NotLoaded only
  Coverage coverage;
  bool cjk_named = false;            // the file name marks a CJK family
  std::shared_ptr<ParsedFont> font;  // Loaded only
};

class TextRenderer {
 public:
  // A renderer whose primary font is `bytes` parsed (face 0).
  static Result<TextRenderer, RenderError> from_bytes(Bytes bytes);
  static Result<TextRenderer, RenderError> from_file(const std::filesystem::path& path);
  // The first readable font of the candidates (files, or directories whose
  // font files are taken in path order) and then of `builtin_paths` becomes
  // the primary; every other one found becomes a fallback.
  static Result<TextRenderer, RenderError> from_candidates(
      std::span<const std::filesystem::path> candidates,
      std::span<const std::filesystem::path> builtin_paths);

  // Appends a not-yet-parsed fallback after a 12-byte header test, unless the
  // same file (by canonical path or lower-cased file name) is already known.
  Result<void, RenderError> add_fallback_font(const std::filesystem::path& path);
  void register_font_path(const std::filesystem::path& path);
  // The old primary becomes fallback 0.
  Result<void, RenderError> set_primary_font(Bytes bytes);
  Result<void, RenderError> set_primary_font_file(const std::filesystem::path& path);
  // Sets, replaces (nullopt: removes) the custom font.
  Result<void, RenderError> set_custom_font(const std::optional<std::filesystem::path>& path);
  void set_force_custom_font(bool force);
  bool force_custom_font() const { return force_custom_font_; }

  // The font that draws `code_point`; may parse fallbacks. Never fails.
  const ParsedFont& font_for_codepoint(char32_t code_point);
  // Advance of the code point's glyph at max(size, 1) pixels (NaN counts as 1).
  float advance_width(char32_t code_point, float size);
  // The cached bitmap for (code point, size in tenths), rasterised at
  // size_tenths / 10 pixels on a miss. The reference lives until the cache
  // is next changed.
  const CachedGlyph& glyph(char32_t code_point, std::uint32_t size_tenths);
  // The cache's bounds: a screen's glyphs at a few sizes fit many times over.
  static constexpr std::size_t kGlyphCacheEntries = 4096;
  static constexpr std::size_t kGlyphCacheBytes = std::size_t{32} << 20;

  std::vector<std::filesystem::path> font_paths() const;
  // Empties the glyph cache and unloads fallbacks that can be read again.
  void reset_caches();

  const ParsedFont& primary_font() const { return *primary_; }
  const std::optional<std::filesystem::path>& primary_path() const { return primary_path_; }
  const std::optional<std::filesystem::path>& custom_font_path() const { return custom_path_; }
  bool has_custom_font() const { return custom_ != nullptr; }
  const std::vector<FallbackFont>& fallbacks() const { return fallbacks_; }
  std::size_t glyph_cache_size() const { return glyph_cache_.size(); }
  std::size_t glyph_cache_bytes() const { return glyph_cache_.bytes(); }
  bool glyph_cached(const GlyphKey& key) const { return glyph_cache_.find(key) != nullptr; }

 private:
  explicit TextRenderer(std::shared_ptr<ParsedFont> primary) : primary_(std::move(primary)) {}
  // The old primary becomes fallback 0; the new one has no path yet.
  void replace_primary(std::shared_ptr<ParsedFont> font);
  // Lazy loading of one pass; nullptr when nothing maps `code_point`.
  const ParsedFont* load_fallback_for(char32_t code_point, bool cjk_named_pass, bool any_name);

  std::shared_ptr<ParsedFont> primary_;
  std::optional<std::filesystem::path> primary_path_;
  std::shared_ptr<ParsedFont> custom_;
  std::optional<std::filesystem::path> custom_path_;
  std::vector<FallbackFont> fallbacks_;
  std::set<std::filesystem::path> known_paths_;
  std::set<std::string> known_names_;
  GlyphMap<GlyphKey, std::shared_ptr<const CachedGlyph>, GlyphKeyHash> glyph_cache_{
      kGlyphCacheEntries, kGlyphCacheBytes};
  bool force_custom_font_ = false;
};

}  // namespace quorel
