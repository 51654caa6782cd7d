/*
 * Turns the .x token stream into triangle meshes, one per material. parse_x_mesh walks the top
 * level and hands each Frame to walk_x_frame and each Mesh to build_x_mesh; frames keep a combined
 * matrix on an explicit stack and pass it to the meshes inside them. build_x_mesh gathers a
 * MeshParts through the read_ helpers, each of which consumes exactly its own block. emit_meshes
 * then splits the faces by material, fans them into triangles and gives each output mesh its own
 * compact vertex list.
 */
#include "formats/xmesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "encoding/unicode.h"
#include "formats/xmesh_tokens.h"

namespace quorel {
namespace {

// F x P, both row-major.
XMatrix multiply(const XMatrix& f, const XMatrix& p) {
  // r = f x p: for row vectors, v x (F x P) applies the frame's own matrix F first and then the
  // parent's P.
  XMatrix r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = f[i * 4] * p[j];
      for (int k = 1; k < 4; ++k) sum = sum + f[i * 4 + k] * p[k * 4 + j];
      r[i * 4 + j] = sum;
    }
  }
  return r;
}

Vec3f transform_point(const XMatrix& m, float x, float y, float z) {
  // The translation is the bottom row, m[12..14]; w is taken as 1 and no divide follows.
  return {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
          x * m[2] + y * m[6] + z * m[10] + m[14]};
}

// The upper 3 x 3 part only, then unit length; a vanishing normal points up.
Vec3f transform_normal(const XMatrix& m, float x, float y, float z) {
  const float nx = x * m[0] + y * m[4] + z * m[8];
  const float ny = x * m[1] + y * m[5] + z * m[9];
  const float nz = x * m[2] + y * m[6] + z * m[10];
  const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!(len > 0.000001f)) return {0.0f, 1.0f, 0.0f};
  return {nx / len, ny / len, nz / len};
}

struct Material {
  std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};
  std::optional<std::string> texture;
};

// A face: `count` indices starting at `first` in the face list's values.
struct Face {
  std::size_t first = 0;
  std::size_t count = 0;
};

// What a Mesh template holds before it becomes per-material meshes.
struct MeshParts {
  std::vector<Vec3f> positions;
  std::vector<Vec3f> normals;
  std::vector<Vec2f> uvs;
  std::vector<std::uint32_t> face_values;
  std::vector<Face> faces;
  std::vector<std::uint32_t> face_materials;
  std::vector<Material> materials;
};

std::string texture_file_name(const std::string& written) {
  const std::size_t slash = written.find_last_of("\\/");
  const std::string_view last = slash == std::string::npos
                                    ? std::string_view(written)
                                    : std::string_view(written).substr(slash + 1);
  return std::string(trim_white_space(last));
}

// Value 0 is the face count; each face is a count followed by its indices.
void read_faces(const XToken& list, MeshParts& mesh) {
  // Values [2, 3, 0,1,2, 4, 2,1,3,4] (count 10) give faces {first 2, count 3} and {first 6, count
  // 4}. The first field indexes face_values, which keeps the whole list, counts included.
  const std::uint64_t face_count = list.int_at(0);
  mesh.face_values.resize(list.count);
  for (std::size_t i = 0; i < list.count; ++i) mesh.face_values[i] = list.int_at(i);
  std::size_t at = 1;
  for (std::uint64_t f = 0; f < face_count && at < list.count; ++f) {
    const std::uint64_t n = mesh.face_values[at];
    // A face that claims more indices than remain stops the reading; the faces read so far are
    // kept.
    if (n > list.count - at - 1) break;
    mesh.faces.push_back({at + 1, static_cast<std::size_t>(n)});
    at += 1 + static_cast<std::size_t>(n);
  }
}

void read_normals(XTokenReader& r, const XMatrix& m, MeshParts& mesh) {
  if (!r.skip_to_open()) return;
  // Only the first float list is the normals; later lists in the block are passed over.
  bool taken = false;
  std::size_t depth = 1;
  while (depth > 0) {
    const XToken t = r.next();
    if (t.kind == XTokenKind::End) return;
    if (t.kind == XTokenKind::OpenBrace) ++depth;
    if (t.kind == XTokenKind::CloseBrace) --depth;
    if (t.kind == XTokenKind::FloatList && !taken) {
      taken = true;
      mesh.normals.clear();
      for (std::size_t i = 0; i + 3 <= t.count; i += 3) {
        mesh.normals.push_back(
            transform_normal(m, t.float_at(i), t.float_at(i + 1), t.float_at(i + 2)));
      }
    }
  }
}

void read_texture_coords(XTokenReader& r, MeshParts& mesh) {
  if (!r.skip_to_open()) return;
  std::size_t depth = 1;
  while (depth > 0) {
    const XToken t = r.next();
    if (t.kind == XTokenKind::End) return;
    if (t.kind == XTokenKind::OpenBrace) ++depth;
    if (t.kind == XTokenKind::CloseBrace) --depth;
    // Each float list replaces the coordinates, so the last one in the block wins.
    if (t.kind == XTokenKind::FloatList) {
      mesh.uvs.clear();
      for (std::size_t i = 0; i + 2 <= t.count; i += 2)
        mesh.uvs.push_back({t.float_at(i), t.float_at(i + 1)});
    }
  }
}

// A Material block: the first colour list directly inside it and the string
// of a TextureFilename block.
Material read_material(XTokenReader& r) {
  Material mat;
  if (!r.skip_to_open()) return mat;
  bool coloured = false;
  bool want_texture = false;
  std::size_t depth = 1;
  while (depth > 0) {
    const XToken t = r.next();
    switch (t.kind) {
      case XTokenKind::End:
        return mat;
      case XTokenKind::OpenBrace:
        ++depth;
        break;
      case XTokenKind::CloseBrace:
        --depth;
        // A TextureFilename name is honoured only until the next closing brace, so its string must
        // come before that block closes.
        want_texture = false;
        break;
      case XTokenKind::FloatList:
        // The depth == 1 test keeps the colour lists of nested blocks out, and a list of fewer
        // than four floats is not taken as a colour.
        if (depth == 1 && !coloured && t.count >= 4) {
          coloured = true;
          mat.colour = {t.float_at(0), t.float_at(1), t.float_at(2), t.float_at(3)};
        }
        break;
      case XTokenKind::Name:
        if (t.is_name("TextureFilename")) want_texture = true;
        break;
      case XTokenKind::String:
        if (want_texture) {
          mat.texture = texture_file_name(t.text);
          want_texture = false;
        }
        break;
      default:
        break;
    }
  }
  return mat;
}

void read_material_list(XTokenReader& r, MeshParts& mesh) {
  if (!r.skip_to_open()) return;
  bool indexed = false;
  for (;;) {
    const XToken t = r.next();
    switch (t.kind) {
      case XTokenKind::End:
      // Nested Material blocks and references are consumed by their own handlers, so the first
      // CloseBrace seen here is the list's own.
      case XTokenKind::CloseBrace:
        return;
      case XTokenKind::IntegerList:
        if (!indexed && t.count >= 2) {
          indexed = true;
          // The list is [material count, face count, material per face...], and the face count is
          // capped by what the list holds: [2, 5, 0, 1, 1] gives three entries.
          const std::size_t n = std::min<std::size_t>(t.int_at(1), t.count - 2);
          mesh.face_materials.resize(n);
          for (std::size_t i = 0; i < n; ++i) mesh.face_materials[i] = t.int_at(2 + i);
        }
        break;
      case XTokenKind::Name:
        if (t.is_name("Material")) mesh.materials.push_back(read_material(r));
        break;
      case XTokenKind::OpenBrace:
        // A reference to a material defined elsewhere; not looked up.
        r.skip_block_rest();
        break;
      default:
        break;
    }
  }
}

// One XMesh per material that has triangles, each with only the vertices its
// triangles use, numbered in order of first use.
void emit_meshes(MeshParts& mesh, XModel& out) {
  const std::size_t vertex_count = mesh.positions.size();
  if (vertex_count == 0 || mesh.faces.empty()) return;
  // Missing coordinates become (0, 0) and extra ones are cut off; normals of the wrong count are
  // all replaced by the up vector.
  mesh.uvs.resize(vertex_count, Vec2f{0.0f, 0.0f});
  if (mesh.normals.size() != vertex_count)
    mesh.normals.assign(vertex_count, Vec3f{0.0f, 1.0f, 0.0f});
  // A mesh without materials gets one white, untextured material so that every face has somewhere
  // to go.
  if (mesh.materials.empty()) mesh.materials.emplace_back();

  using Triangle = std::array<std::uint32_t, 3>;
  std::vector<std::vector<Triangle>> per_material(mesh.materials.size());
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const Face& face = mesh.faces[f];
    if (face.count < 3) continue;
    // Material indices past the end go to the last material; faces beyond the per-face list use
    // material 0.
    const std::size_t material =
        f < mesh.face_materials.size()
            ? std::min<std::size_t>(mesh.face_materials[f], mesh.materials.size() - 1)
            : 0;
    const std::uint32_t* idx = mesh.face_values.data() + face.first;
    // Fan triangulation around the first index: face (a, b, c, d) gives (a, b, c) and (a, c, d). A
    // bad first index drops the whole face, while any other bad index drops only its triangles.
    if (idx[0] >= vertex_count) continue;
    for (std::size_t k = 2; k < face.count; ++k) {
      if (idx[k - 1] >= vertex_count || idx[k] >= vertex_count) continue;
      per_material[material].push_back({idx[0], idx[k - 1], idx[k]});
    }
  }

  constexpr std::uint32_t kUnused = std::numeric_limits<std::uint32_t>::max();
  // Maps an input vertex to its index in the mesh being built. It is shared by all materials and
  // reset only at the vertices listed in used, so each material costs time in its own triangles
  // rather than in vertex_count.
  std::vector<std::uint32_t> renumber(vertex_count, kUnused);
  for (std::size_t m = 0; m < per_material.size(); ++m) {
    if (per_material[m].empty()) continue;
    XMesh x;
    x.texture = mesh.materials[m].texture;
    x.colour = mesh.materials[m].colour;
    std::vector<std::uint32_t> used;
    for (const Triangle& tri : per_material[m]) {
      Triangle local{};
      for (int c = 0; c < 3; ++c) {
        std::uint32_t& slot = renumber[tri[c]];
        // For example, triangles (5, 7, 2) and (7, 2, 9) take positions from vertices 5, 7, 2 and
        // 9 and become triangles (0, 1, 2) and (1, 2, 3).
        if (slot == kUnused) {
          slot = static_cast<std::uint32_t>(x.positions.size());
          used.push_back(tri[c]);
          x.positions.push_back(mesh.positions[tri[c]]);
          x.normals.push_back(mesh.normals[tri[c]]);
          x.uvs.push_back(mesh.uvs[tri[c]]);
        }
        local[c] = slot;
      }
      x.triangles.push_back(local);
    }
    for (const std::uint32_t v : used) renumber[v] = kUnused;
    out.push_back(std::move(x));
  }
}

// Passes over a Template's header and its block.
void skip_template(XTokenReader& r) {
  if (r.skip_to_open()) r.skip_block_rest();
}

}  // namespace

void build_x_mesh(XTokenReader& r, const XMatrix& m, XModel& out) {
  if (!r.skip_to_open()) return;
  MeshParts mesh;
  bool have_vertices = false;
  bool have_faces = false;
  // The first CloseBrace ends the mesh, because nested blocks are consumed whole by the read_
  // helpers, skip_instance or skip_block_rest.
  for (bool open = true; open;) {
    XToken t = r.next();
    switch (t.kind) {
      case XTokenKind::End:
      case XTokenKind::CloseBrace:
        open = false;
        break;
      case XTokenKind::FloatList:
        // The first float list is the vertex positions, transformed to frame space as they are
        // read.
        if (!have_vertices) {
          have_vertices = true;
          for (std::size_t i = 0; i + 3 <= t.count; i += 3) {
            mesh.positions.push_back(
                transform_point(m, t.float_at(i), t.float_at(i + 1), t.float_at(i + 2)));
          }
        }
        break;
      case XTokenKind::IntegerList:
        if (have_vertices && !have_faces && t.count > 0) {
          have_faces = true;
          read_faces(t, mesh);
        }
        break;
      case XTokenKind::Name:
        if (t.is_name("MeshNormals")) {
          read_normals(r, m, mesh);
        } else if (t.is_name("MeshTextureCoords")) {
          read_texture_coords(r, mesh);
        } else if (t.is_name("MeshMaterialList")) {
          read_material_list(r, mesh);
        } else {
          r.skip_instance();
        }
        break;
      case XTokenKind::OpenBrace:
        r.skip_block_rest();
        break;
      default:
        break;
    }
  }
  // This runs even when End cut the block short, so a truncated mesh still yields what was read.
  emit_meshes(mesh, out);
}

void walk_x_frame(XTokenReader& r, const XMatrix& parent, XModel& out) {
  if (!r.skip_to_open()) return;
  // Nested frames are kept on a stack of their own rather than the call
  // stack, so that deep nesting in a damaged file cannot overflow it.
  struct Level {
    XMatrix parent;
    XMatrix current;
  };
  // Each Level holds the matrix inherited from outside and the current one, which stays equal to
  // it until a FrameTransformMatrix is read.
  std::vector<Level> levels{{parent, parent}};
  while (!levels.empty()) {
    const XToken t = r.next();
    switch (t.kind) {
      case XTokenKind::End:
        return;
      case XTokenKind::CloseBrace:
        // Popping the outermost level ends the walk at the frame's own closing brace.
        levels.pop_back();
        break;
      case XTokenKind::OpenBrace:
        r.skip_block_rest();  // a reference such as { SomeMesh }: not resolved
        break;
      case XTokenKind::Template:
        skip_template(r);
        break;
      case XTokenKind::Name:
        if (t.is_name("FrameTransformMatrix")) {
          if (!r.skip_to_open()) return;
          for (std::size_t depth = 1; depth > 0;) {
            const XToken m = r.next();
            if (m.kind == XTokenKind::End) return;
            if (m.kind == XTokenKind::OpenBrace) ++depth;
            if (m.kind == XTokenKind::CloseBrace) --depth;
            if (m.kind == XTokenKind::FloatList && m.count >= 16) {
              XMatrix f;
              for (std::size_t i = 0; i < 16; ++i) f[i] = m.float_at(i);
              // Every list of at least 16 floats sets the matrix, so the last one wins; a Mesh
              // that comes before the matrix in the same frame uses the inherited one.
              levels.back().current = multiply(f, levels.back().parent);
            }
          }
        } else if (t.is_name("Frame")) {
          if (!r.skip_to_open()) return;
          const XMatrix inherited = levels.back().current;
          // A child inherits the current matrix, so nesting multiplies outward: child x frame x
          // ... x root.
          levels.push_back({inherited, inherited});
        } else if (t.is_name("Mesh")) {
          build_x_mesh(r, levels.back().current, out);
        } else {
          r.skip_instance();
        }
        break;
      default:
        break;
    }
  }
}

Result<XModel, FormatError> parse_x_mesh(ByteView bytes) {
  QUOREL_TRY(const Bytes body, read_x_body(bytes));
  XTokenReader r(body);
  XModel out;
  for (;;) {
    const XToken t = r.next();
    switch (t.kind) {
      case XTokenKind::End:
        // End is the only exit, so a file with no meshes gives an empty model; the only errors
        // come from read_x_body.
        return out;
      case XTokenKind::Name:
        // Other names are ignored here; their blocks then arrive as OpenBrace and are skipped.
        if (t.is_name("Frame")) {
          walk_x_frame(r, kIdentityMatrix, out);
        } else if (t.is_name("Mesh")) {
          build_x_mesh(r, kIdentityMatrix, out);
        }
        break;
      case XTokenKind::OpenBrace:
        r.skip_block_rest();
        break;
      case XTokenKind::Template:
        skip_template(r);
        break;
      default:
        break;
    }
  }
}

}  // namespace quorel
