// DirectX .x models (binary, or binary in MSZIP-compressed blocks) read into
// meshes ready for the software rasteriser: frame transforms applied, one mesh
// per material, triangles only, a normal and a texture coordinate per vertex.
// Only the templates the maps use are read; everything else is skipped.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"
#include "formats/format_error.h"

namespace quorel {

class XTokenReader;

using Vec3f = std::array<float, 3>;
using Vec2f = std::array<float, 2>;

// One mesh of one material.
struct XMesh {
  std::vector<Vec3f> positions;                         // frame transforms applied
  std::vector<Vec3f> normals;                           // one per position, unit length
  std::vector<Vec2f> uvs;                               // one per position, as stored
  std::vector<std::array<std::uint32_t, 3>> triangles;  // indices into positions
  std::optional<std::string> texture;  // last path component, trimmed (may be empty)
  std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};  // R, G, B, A of the material
  bool operator==(const XMesh&) const = default;
};

// The meshes of one file, in the order of its meshes and their materials.
using XModel = std::vector<XMesh>;

// 4 x 4, row-major, applied to row vectors: (x, y, z, 1) x M.
using XMatrix = std::array<float, 16>;
inline constexpr XMatrix kIdentityMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The reservation cap of a compressed body's declared size.
inline constexpr std::size_t kXMaxReservedBody = 33554432;

// An error only for a bad header or a bad compressed block; a file without
// meshes is an empty model.
Result<XModel, FormatError> parse_x_mesh(ByteView bytes);

// Header check and decompression: the binary token stream.
Result<Bytes, FormatError> read_x_body(ByteView bytes);

// One Frame template, the reader just past its name token: nested frames and
// meshes are read with the frame's matrix times `parent`.
void walk_x_frame(XTokenReader& tokens, const XMatrix& parent, XModel& out);

// One Mesh template, the reader just past its name token.
void build_x_mesh(XTokenReader& tokens, const XMatrix& matrix, XModel& out);

}  // namespace quorel
