// A walk restored from a damaged save and carried on: the map part of a slot's
// host snapshot is read from arbitrary text, restored into the map mode and
// then turned, stepped and animated. A saved facing or position may hold any
// 32-bit value; every turn must still land on a facing 0..3.
//
// Input: up to 64 move bytes (each taken modulo 8: eased turn left or right,
// step forward or back, 90 ms of animation, scripted turn left or right, a
// region check), then the snapshot text from the first '{' on.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "arc/vfs.h"
#include "runtime/map3d/map3d_state.h"
#include "runtime/slot_snapshot/host_snapshot.h"
#include "vm/snapshot/json_reader.h"

namespace {

using namespace quorel;

constexpr std::size_t kMostMoves = 64;

void check_facing(const Map3dState& s) {
  if (s.dir < 0 || s.dir > 3) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t open = input.find('{');
  if (open == std::string_view::npos || open > kMostMoves) return 0;
  JsonReader reader(input.substr(open));
  const auto saved = read_map3d_json(reader);
  if (!saved) return 0;

  using M = Map3dCommand;
  const AssetFs assets("/nonexistent/quorel-fuzz-game");
  Map3dState s;
  s.apply_snapshot(*saved, assets);
  for (std::size_t i = 0; i < open; ++i) {
    switch (data[i] % 8) {
      case 0:
      case 1:
        if (s.turn(data[i] % 8 == 0)) check_facing(s);
        break;
      case 2:
      case 3:
        s.step(data[i] % 8 == 2 ? 1 : -1);
        break;
      case 4:
        s.animate(90);
        break;
      case 5:
      case 6:
        s.command(data[i] % 8 == 5 ? M{M::TurnLeft{}} : M{M::TurnRight{}}, assets);
        check_facing(s);
        break;
      default:
        s.command(M{M::CheckRegion{}}, assets);
        break;
    }
  }
  s.animate(500);
  Surface frame(200, 150);
  s.draw_minimap(frame);
  (void)s.position_record();
  return 0;
}
