// Building the runtime host of an opened game, and the font operations the
// plug-in layer calls after opening.
#include "runtime/runtime_host.h"

#include <algorithm>

#include "ini/ini.h"

namespace quorel {
namespace fs = std::filesystem;

namespace {

std::optional<TextRenderer> make_text_renderer(const std::optional<std::string>& fonts_dir) {
  std::vector<fs::path> candidates;
  if (fonts_dir) candidates.emplace_back(*fonts_dir);
  auto made = TextRenderer::from_candidates(candidates);
  if (!made) return std::nullopt;
  return std::move(made).value();
}

// Bus gains before the host sets any: the settings INI's volume curve, or
// silence for a bus the settings switch off.
std::array<float, kMixerBusCount> starting_bus_gains(const GameSettings& s) {
  return {s.music_ismusic ? ini_volume_gain(s.music_volume, 3) : 0.0f,
          s.effect_iseffect ? ini_volume_gain(s.effect_volume, 3) : 0.0f,
          s.voice_isvoice ? ini_volume_gain(s.voice_volume, 3) : 0.0f, 1.0f};
}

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

RuntimeHost::RuntimeHost(AssetFs assets_in, fs::path save_root_in, GameSettings settings_in,
                         std::uint32_t width, std::uint32_t height, std::uint32_t sample_rate,
                         const std::optional<std::string>& fonts_dir)
    : assets(std::move(assets_in)),
      save_root(std::move(save_root_in)),
      settings(std::move(settings_in)),
      layers(std::max(width, 1u), std::max(height, 1u), kHostLayerCount),
      mixer(std::max(sample_rate, kMinMixerRate), starting_bus_gains(settings)),
      output_sample_rate(sample_rate),
      pointer_x(static_cast<std::int32_t>(width / 2)),
      pointer_y(static_cast<std::int32_t>(height / 2)) {
  text_renderer = make_text_renderer(fonts_dir);
  font_name = settings.font_face;
  cursor_sets = discover_cursors(assets.game_root());
  if (!cursor_sets.empty()) {
    installed_cursor = cursor_sets.front().frames;
    cursor_image_serial = 1;
  }
  area_tables = load_area_tables(assets);
}

Result<void, RuntimeError> RuntimeHost::add_font_file(const fs::path& path) {
  if (!text_renderer) {
    auto made = TextRenderer::from_file(path);
    if (!made) return Err{RuntimeError(std::move(made).error())};
    text_renderer.emplace(std::move(made).value());
    return {};
  }
  auto added = text_renderer->add_fallback_font(path);
  if (!added) return Err{RuntimeError(std::move(added).error())};
  return {};
}

Result<void, RuntimeError> RuntimeHost::set_custom_font(const std::optional<fs::path>& path) {
  if (!path) {
    if (text_renderer) {
      auto cleared = text_renderer->set_custom_font(std::nullopt);
      if (!cleared) return Err{RuntimeError(std::move(cleared).error())};
    }
    translation.text_context.custom_font_path.reset();
    return {};
  }
  if (!text_renderer) {
    auto made = TextRenderer::from_file(*path);
    if (!made) return Err{RuntimeError(std::move(made).error())};
    auto applied = made->set_custom_font(*path);
    if (!applied) return Err{RuntimeError(std::move(applied).error())};
    text_renderer.emplace(std::move(made).value());
  } else {
    auto applied = text_renderer->set_custom_font(*path);
    if (!applied) return Err{RuntimeError(std::move(applied).error())};
  }
  translation.text_context.custom_font_path = *path;
  return {};
}

}  // namespace quorel
