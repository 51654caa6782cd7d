// Whole files in either form (plain binary or MSZIP blocks), as the seeds
// give them.
#include "formats/xmesh.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto model = quorel::parse_x_mesh(quorel::ByteView(data, size));
  if (!model) return 0;
  // Every mesh is consistent: one normal and coordinate per position, indices in range.
  for (const quorel::XMesh& m : *model) {
    if (m.normals.size() != m.positions.size() || m.uvs.size() != m.positions.size())
      __builtin_trap();
    for (const auto& t : m.triangles) {
      for (const std::uint32_t i : t) {
        if (i >= m.positions.size()) __builtin_trap();
      }
    }
  }
  return 0;
}
