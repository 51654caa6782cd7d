// The plug-in layer's display settings: the text scale, the fonts of the text
// renderer and of translations, the caches it may trim and the log sink.
#include <algorithm>
#include <cmath>

#include "render/text/font_files.h"
#include "runtime/runtime.h"

namespace quorel {

namespace fs = std::filesystem;

// A new scale changes the text layout, so the frame is redrawn at once.
void Runtime::set_text_scale(float scale) {
  host->dialogue.set_text_scale(scale);
  refresh_frame();
}

Result<bool, RuntimeError> Runtime::set_primary_font(const std::string& path) {
  // Canonical paths are compared, so a relative path and its absolute form count as the font
  // already loaded and return false with nothing changed.
  if (const auto& kept = host->dialogue.text_renderer.get();
      kept && kept->primary_path() &&
      canonical_or_self(*kept->primary_path()) == canonical_or_self(path)) {
    return false;
  }
  std::optional<TextRenderer>& renderer = host->dialogue.text_renderer.edit();
  // Without a renderer the file builds one; otherwise it replaces the primary font. Either failure
  // comes back as a RuntimeError, and success returns true.
  if (!renderer) {
    auto made = TextRenderer::from_file(path);
    if (!made) return Err{RuntimeError(std::move(made).error())};
    renderer.emplace(std::move(made).value());
  } else if (auto set = renderer->set_primary_font_file(path); !set) {
    return Err{RuntimeError(std::move(set).error())};
  }
  return true;
}

std::vector<std::string> Runtime::loaded_font_paths() const {
  std::vector<std::string> loaded;
  const auto& renderer = host->dialogue.text_renderer.get();
  if (!renderer) return loaded;
  for (const fs::path& p : renderer->font_paths()) loaded.push_back(p.string());
  // When the renderer lists no font files, the primary path alone is reported.
  if (loaded.empty() && renderer->primary_path()) {
    loaded.push_back(renderer->primary_path()->string());
  }
  return loaded;
}

void Runtime::set_custom_font_policy(std::string_view policy) {
  const bool force = parse_force_policy(policy);
  // Without a renderer the policy has nothing to apply to, but the frame is still refreshed.
  if (host->dialogue.text_renderer.get()) {
    host->dialogue.text_renderer.edit()->set_force_custom_font(force);
  }
  refresh_frame();
}

void Runtime::set_translation_font_path(const std::optional<std::string>& path) {
  auto& font = host->translation.edit().text_context.translation_font_path;
  if (path) {
    font = fs::path(*path);
  } else {
    font.reset();
  }
  // The frame is redrawn only while translations are shown.
  if (host->translation.get().show) refresh_frame();
}

void Runtime::add_translation_fonts_dir(const std::string& path) {
  host->translation.edit().add_fonts_dir(path);
}

void Runtime::trim_caches() { host->trim_caches(); }

}  // namespace quorel
