/*
 * Writes every file of a generated sample map into a temporary game folder and mounts that folder
 * as an asset store, so map tests load real files through the normal asset path. The mount is made
 * once, on the first assets() call, and that AssetFs is cached and returned on every later call.
 * walking_state reaches a roaming player by sending Load, then SetPosition with the sample's
 * start, then Show, in that order. grid_map builds bare walk grids in memory, with no models and
 * no files.
 */
#include "map_test_support.h"

#include <gtest/gtest.h>

namespace quorel::map_test {

MapFolder::MapFolder(const fixtures::SampleMapOptions& options)
    : sample_(fixtures::build_sample_map(options)) {
  for (const fixtures::NamedFile& f : sample_.files) dir_.write(f.name, f.bytes);
}

const AssetFs& MapFolder::assets() {
  // Later calls return this cached mount, so files written after the first call stay out of view.
  if (assets_) return *assets_;
  auto mounted = mount_game_dir(dir_.root());
  EXPECT_TRUE(mounted);
  assets_ = std::make_unique<AssetFs>(std::move(*mounted));
  return *assets_;
}

Map3dState walking_state(MapFolder& folder) {
  Map3dState s;
  const fixtures::SampleMap& m = folder.sample();
  s.command(Map3dCommand{Map3dCommand::Load{m.map_file}}, folder.assets());
  s.command(Map3dCommand{Map3dCommand::SetPosition{m.start_x, m.start_y, m.start_dir}},
            folder.assets());
  EXPECT_EQ(s.command(Map3dCommand{Map3dCommand::Show{}}, folder.assets()), std::nullopt);
  return s;
}

Map3dData grid_map(std::uint32_t cols, std::uint32_t rows,
                   std::initializer_list<std::pair<std::int32_t, std::int32_t>> blocked,
                   std::vector<MapRegion> regions) {
  Map3dData m;
  // w and h come out as half the columns and rows, so a 10 x 10 walk grid gives w = h = 5; the
  // division rounds odd counts down.
  m.w = cols / 2;
  m.h = rows / 2;
  m.grid_w = cols;
  m.grid_h = rows;
  m.grid.assign(std::size_t{cols} * rows, 0);
  // Each pair is (x, y), stored row-major with cols entries per row; 1 marks a blocked cell and 0
  // a free one.
  for (const auto& [x, y] : blocked) m.grid[static_cast<std::size_t>(y) * cols + x] = 1;
  m.regions = std::move(regions);
  m.version = 7;
  return m;
}

}  // namespace quorel::map_test
