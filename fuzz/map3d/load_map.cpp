// A map, its models and its textures from arbitrary bytes, loaded through
// the asset store and then walked, drawn and shown as a minimap.
//
// Input: a flag byte (time of day, where to stand), then up to seven files,
// each a 32-bit little-endian length and that many bytes, named in order
// m.3dm, walls.x, floor.x, props.x (data) and wall_d.png, floor_d.rmt,
// fence_d.akb (pictures). A missing or empty file is left out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "arc/vfs.h"
#include "fixtures/arc/arc_writer.h"
#include "runtime/map3d/map3d_state.h"

namespace {

using namespace quorel;

constexpr const char* kDataNames[] = {"m.3dm", "walls.x", "floor.x", "props.x"};
constexpr const char* kPictureNames[] = {"wall_d.png", "floor_d.rmt", "fence_d.akb"};

void mount(AssetFs& fs, ResourceKind kind, const std::vector<fixtures::ArcFixtureEntry>& entries) {
  if (entries.empty()) return;
  auto archive = MountedArchive::open_bytes(
      fixtures::write_arc(ArchiveLayout::QuorelFixed272Be, entries), false);
  if (archive) fs.add_archive(kind, std::move(*archive));
}

void check_textures(const Map3dState& s) {
  for (const auto& [name, picture] : s.texture_cache) {
    if (picture.width == 0 || picture.height == 0 ||
        picture.pixels.size() != std::size_t{picture.width} * picture.height * 4) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  std::size_t at = 1;
  std::vector<fixtures::ArcFixtureEntry> data_files;
  std::vector<fixtures::ArcFixtureEntry> pictures;
  for (int i = 0; i < 7 && at + 4 <= size; ++i) {
    std::uint32_t length;
    std::memcpy(&length, data + at, 4);
    at += 4;
    const std::size_t n = std::min<std::size_t>(length, size - at);
    if (n > 0) {
      const ByteView bytes(data + at, n);
      if (i < 4) {
        data_files.push_back(fixtures::plain_entry(kDataNames[i], bytes));
      } else {
        pictures.push_back(fixtures::plain_entry(kPictureNames[i - 4], bytes));
      }
    }
    at += n;
  }

  AssetFs fs("/nonexistent/quorel-fuzz-game");
  mount(fs, ResourceKind::Data, data_files);
  mount(fs, ResourceKind::Layer, pictures);

  using M = Map3dCommand;
  Map3dState s;
  s.time_of_day_code = static_cast<std::uint8_t>(flags % 5);
  s.command(M{M::Load{"m.3dm"}}, fs);
  check_textures(s);
  if (!s.map) return 0;
  if (s.map->grid.size() != s.map->grid_w * s.map->grid_h) __builtin_trap();

  s.command(M{M::SetPosition{(flags >> 3) & 7, (flags >> 6) & 3, flags & 3}}, fs);
  s.command(M{M::Show{}}, fs);
  Surface layer(48, 32);
  s.render(layer);
  s.step(1);
  s.animate(80);
  s.turn((flags & 4) != 0);
  s.animate(500);
  s.step(-1);
  s.animate(500);
  s.command(M{M::CheckRegion{}}, fs);
  s.command(M{M::SetTimeOfDay{(flags >> 2) % 5}}, fs);
  check_textures(s);
  s.redraw_pending = true;
  s.render(layer);
  Surface frame(200, 150);
  s.draw_minimap(frame);
  s.apply_snapshot(s.snapshot(), fs);
  check_textures(s);
  return 0;
}
