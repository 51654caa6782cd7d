// Loading a map with its models, the textures of the current time of day,
// and drawing the view. Everything comes from the game's assets; a file that
// is missing or does not parse is left out without a message (missing files
// go to the asset store's missing list).
#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_set>

#include "arc/vfs.h"
#include "common/file_names.h"
#include "formats/akb.h"
#include "ini/ini.h"
#include "formats/rmt.h"
#include "formats/standard_image.h"
#include "runtime/map3d/map3d_state.h"

namespace quorel {
namespace {

// Time-of-day letters of texture names: day, evening, night, morning, overcast.
constexpr char kTimeLetters[5] = {'d', 'e', 'n', 'm', 's'};

char time_letter(std::uint8_t code) { return kTimeLetters[code < 5 ? code : 0]; }

bool is_time_letter(char c) { return std::find(std::begin(kTimeLetters), std::end(kTimeLetters), c) != std::end(kTimeLetters); }

// The data file under `name`: its own kind first, then any archive. A name
// found nowhere is recorded as missing.
std::optional<Bytes> read_data(const AssetFs& assets, std::string_view name) {
  if (auto bytes = assets.open(ResourceKind::Data, name)) return std::move(*bytes);
  auto bytes = assets.open_any(ResourceKind::Data, name);
  if (bytes) return std::move(*bytes);
  if (bytes.error().kind == ArchiveError::Kind::NotFound) assets.record_miss(ResourceKind::Data, name);
  return std::nullopt;
}

// Scenery files of the map: its name records, then its object names, once
// each ignoring case; light and tone models are not scenery.
std::vector<std::string> model_names(const Map3dData& map) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const auto* list : {&map.file_names, &map.object_names}) {
    for (const std::string& name : *list) {
      const std::string lower = ascii_lower(name);
      if (lower.find("_tone.x") != std::string::npos || lower.find("_light") != std::string::npos) {
        continue;
      }
      if (!seen.insert(lower).second) continue;
      names.push_back(name);
    }
  }
  return names;
}

// A picture by its first four bytes: AKB and AKB+ (bases from the assets),
// RMT (its placement dropped), else a standard image.
std::optional<Surface> decode_texture(ByteView bytes, const AssetFs& assets) {
  const auto starts = [&](const char* magic) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), magic, 4) == 0;
  };
  if (starts("AKB ") || starts("AKB+")) {
    auto image = decode_akb_chain_for_map(bytes, assets, 0);
    if (image) return std::move(image->surface);
  } else if (starts("RMT ")) {
    auto image = decode_rmt(bytes);
    if (image) return std::move(image->surface);
  } else {
    auto image = decode_standard_image(bytes);
    if (image) return std::move(*image);
  }
  return std::nullopt;
}

// At least 1 x 1, with exactly width x height x 4 bytes of pixels (cut or
// padded with zeros), so the rasteriser never reads past a texture.
Surface well_formed(Surface picture) {
  const std::uint32_t w = std::max<std::uint32_t>(picture.width, 1);
  const std::uint32_t h = std::max<std::uint32_t>(picture.height, 1);
  const std::size_t bytes = std::size_t{w} * h * 4;
  picture.pixels.resize(bytes, 0);
  picture.width = w;
  picture.height = h;
  picture.origin_x = 0;
  picture.origin_y = 0;
  return picture;
}

std::optional<Surface> find_texture(const std::string& lower_name, std::uint8_t time_of_day,
                                    const AssetFs& assets) {
  for (const std::string& candidate : texture_file_candidates(lower_name, time_of_day)) {
    auto bytes = assets.open(ResourceKind::Layer, candidate);
    if (!bytes) bytes = assets.open_any(ResourceKind::Data, candidate);
    if (!bytes) continue;
    if (auto picture = decode_texture(*bytes, assets)) return well_formed(std::move(*picture));
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> texture_file_candidates(std::string_view lower_name,
                                                 std::uint8_t time_of_day) {
  const std::size_t slash = lower_name.find_last_of("\\/");
  const std::string file(slash == std::string_view::npos ? lower_name : lower_name.substr(slash + 1));
  const std::string stem(split_extension(file).stem);
  std::vector<std::string> out;
  if (stem.size() >= 3 && stem[stem.size() - 2] == '_' && is_time_letter(stem.back())) {
    const std::string base = stem.substr(0, stem.size() - 1);  // ends in '_'
    const std::string variant = base + time_letter(time_of_day);
    out.push_back(variant + ".rmt");
    out.push_back(variant + ".akb");
    out.push_back(base + "d.rmt");
  }
  static constexpr std::string_view kTextureExtensions[] = {".rmt", ".akb"};
  for (std::string& name :
       file_name_candidates(file, kTextureExtensions, OwnExtension::AfterSwapped)) {
    out.push_back(std::move(name));
  }
  return out;
}

void Map3dState::load_map(const std::string& name, const AssetFs& assets) {
  const std::optional<Bytes> bytes = read_data(assets, name);
  if (!bytes) return;
  auto parsed = parse_3dm(*bytes);
  if (!parsed) return;

  models.clear();
  texture_cache.clear();
  for (const std::string& model_name : model_names(*parsed)) {
    const std::optional<Bytes> model_bytes = read_data(assets, model_name);
    if (!model_bytes) continue;
    if (auto model = parse_x_mesh(*model_bytes)) models.push_back(std::move(*model));
  }
  map_name = name;
  height_offset = -parsed->eye_value;
  map = std::move(*parsed);
  rebuild_for_time_of_day(assets);

  snap_camera();
  last_region = {};
  pending_event = {};
  cell_walkable_overrides.clear();
  render_enabled = true;
  visible_over_2d = true;
  redraw_pending = true;
}

void Map3dState::rebuild_for_time_of_day(const AssetFs& assets) {
  texture_cache.clear();
  std::set<std::string> names;  // sorted, each once
  for (const XModel& model : models) {
    for (const XMesh& mesh : model) {
      if (mesh.texture) names.insert(ascii_lower(*mesh.texture));
    }
  }
  for (const std::string& name : names) {
    if (auto picture = find_texture(name, time_of_day_code, assets)) {
      texture_cache.emplace(name, std::move(*picture));
    }
  }
}

bool Map3dState::render(Surface& layer) {
  if (!map || !redraw_pending) return false;
  draw_mesh(depth_buffer, layer, models, texture_cache, camera, time_of_day_code);
  redraw_pending = false;
  return true;
}

}  // namespace quorel
