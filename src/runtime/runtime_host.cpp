// Building the runtime host of an opened game, and the font operations the
// plug-in layer calls after opening.
#include "runtime/runtime_host.h"

#include <algorithm>

#include "ini/ini.h"

namespace quorel {
namespace fs = std::filesystem;

namespace {

// The configured fonts directory is the only candidate path, beside the platform's built-in files;
// any failure yields no renderer instead of an error, so the host is still built.
std::optional<TextRenderer> make_text_renderer(const std::optional<std::string>& fonts_dir,
                                              const FontPlaces& places) {
  std::vector<fs::path> candidates;
  if (fonts_dir) candidates.emplace_back(*fonts_dir);
  auto made = TextRenderer::from_candidates(candidates, places.builtin_files());
  if (!made) return std::nullopt;
  return std::move(made).value();
}

// Bus gains before the host sets any: the settings INI's volume curve, or
// silence for a bus the settings switch off.
std::array<float, kMixerBusCount> starting_bus_gains(const GameSettings& s) {
  // Bus order is music, effect, voice, then a fourth bus fixed at 1.0; a bus its setting switches
  // off starts at 0 whatever its volume.
  return {s.music_ismusic ? ini_volume_gain(s.music_volume, 3) : 0.0f,
          s.effect_iseffect ? ini_volume_gain(s.effect_volume, 3) : 0.0f,
          s.voice_isvoice ? ini_volume_gain(s.voice_volume, 3) : 0.0f, 1.0f};
}

// Keys are lowercased names, so names differing only in case land on one key and the later one
// listed wins; unreadable or malformed files are skipped, and only a not-found open is recorded as
// a miss.
std::map<std::string, std::vector<AreaEntry>> load_area_tables(const AssetFs& assets) {
  std::map<std::string, std::vector<AreaEntry>> tables;
  for (const std::string& name : assets.list_names(ResourceKind::Data)) {
    const std::string key = ascii_lower(name);
    if (!key.ends_with(".area")) continue;
    auto bytes = assets.open(ResourceKind::Data, name);
    if (!bytes) {
      if (bytes.error().kind == ArchiveError::Kind::NotFound) {
        assets.record_miss(ResourceKind::Data, name);
      }
      continue;
    }
    auto table = parse_area(*bytes);
    if (!table) continue;
    tables[key] = std::move(table).value();
  }
  return tables;
}

}  // namespace

// The audio gains read files.settings, which is already built because files is declared before
// audio.
RuntimeHost::RuntimeHost(AssetFs assets_in, fs::path save_root_in, GameSettings settings_in,
                         std::uint32_t width, std::uint32_t height, std::uint32_t sample_rate,
                         const std::optional<std::string>& fonts_dir, const Platform& platform)
    : files(std::move(assets_in), std::move(save_root_in), std::move(settings_in),
            platform.save_io),
      scene(width, height),
      audio(sample_rate, starting_bus_gains(files.settings)) {
  // The pointer starts at the canvas centre, for example (400, 300) on an 800 by 600 canvas.
  pointer.pointer_x = static_cast<std::int32_t>(width / 2);
  pointer.pointer_y = static_cast<std::int32_t>(height / 2);
  dialogue.text_renderer.edit() = make_text_renderer(fonts_dir, *platform.fonts);
  translation.edit().text_context.font_places = platform.fonts;
  translation.edit().files = platform.game_files;
  dialogue.set_font_name(files.settings.font_face);
  pointer.cursor_sets = discover_cursors(files.assets.game_root(), files.assets.files());
  // When any cursor sets were found, the first one is installed.
  if (!pointer.cursor_sets.empty()) pointer.install_cursor(pointer.cursor_sets.front().frames);
  scene.area_tables.edit() = load_area_tables(files.assets);
}

// Without a renderer the file becomes its font; otherwise it is added as a fallback.
Result<void, RuntimeError> RuntimeHost::add_font_file(const fs::path& path) {
  if (!dialogue.text_renderer.get()) {
    auto made = TextRenderer::from_file(path);
    if (!made) return Err{RuntimeError(std::move(made).error())};
    dialogue.text_renderer.edit().emplace(std::move(made).value());
    return {};
  }
  auto added = dialogue.text_renderer.edit()->add_fallback_font(path);
  if (!added) return Err{RuntimeError(std::move(added).error())};
  return {};
}

Result<void, RuntimeError> RuntimeHost::set_custom_font(const std::optional<fs::path>& path) {
  // No path clears the custom font on the renderer, when there is one, and in the translation
  // context.
  if (!path) {
    if (dialogue.text_renderer.get()) {
      auto cleared = dialogue.text_renderer.edit()->set_custom_font(std::nullopt);
      if (!cleared) return Err{RuntimeError(std::move(cleared).error())};
    }
    translation.edit().text_context.custom_font_path.reset();
    return {};
  }
  if (!dialogue.text_renderer.get()) {
    // The new renderer gets the custom font before it is installed, so a failure at either step
    // leaves the host without a renderer.
    auto made = TextRenderer::from_file(*path);
    if (!made) return Err{RuntimeError(std::move(made).error())};
    auto applied = made->set_custom_font(*path);
    if (!applied) return Err{RuntimeError(std::move(applied).error())};
    dialogue.text_renderer.edit().emplace(std::move(made).value());
  } else {
    auto applied = dialogue.text_renderer.edit()->set_custom_font(*path);
    if (!applied) return Err{RuntimeError(std::move(applied).error())};
  }
  // The translation context takes the path only after the renderer has accepted it, so the two
  // agree.
  translation.edit().text_context.custom_font_path = *path;
  return {};
}

}  // namespace quorel
