// Game folders holding the sample map (and whatever a test adds), mounted as
// the asset store the map mode reads from.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "arc/vfs.h"
#include "fixtures/arc/game_dir.h"
#include "fixtures/formats/map_scene.h"
#include "runtime/map3d/map3d_state.h"

namespace quorel::map_test {

class MapFolder {
 public:
  // The sample map's files as loose files of a game folder.
  explicit MapFolder(const fixtures::SampleMapOptions& options = {});

  // Adds or replaces a loose file; call before the first assets().
  void write(std::string_view name, ByteView bytes) { dir_.write(name, bytes); }
  // The folder mounted as it was at the first call.
  const AssetFs& assets();

  const fixtures::SampleMap& sample() const { return sample_; }

 private:
  fixtures::SampleMap sample_;
  fixtures::TempGameDir dir_;
  std::unique_ptr<AssetFs> assets_;
};

// A state with the sample map loaded and the player at its start, roaming.
Map3dState walking_state(MapFolder& folder);

// A walk grid of `cols` x `rows` free cells with the given cells blocked,
// regions as given; no models.
Map3dData grid_map(std::uint32_t cols, std::uint32_t rows,
                   std::initializer_list<std::pair<std::int32_t, std::int32_t>> blocked = {},
                   std::vector<MapRegion> regions = {});

}  // namespace quorel::map_test
