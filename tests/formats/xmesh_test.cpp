/*
 * Checks that binary .x files become lists of XMesh, and also checks the MSZIP block reader and
 * the token reader. Test files come from fixture writers: x_body turns a model description into
 * body bytes, and XTokenWriter writes raw tokens for cases the description cannot express.
 * write_x_binary wraps a body as a plain file and write_x_mszip splits it into compressed blocks.
 * parse_x_mesh reads the whole file, while read_x_body returns only the decompressed body, so
 * block tests can compare it byte for byte. The mesh tests trace how faces, materials, frame
 * matrices, normals and texture names end up in each output mesh.
 */
#include "formats/xmesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/byte_reader.h"
#include "fixtures/formats/xfile_writer.h"
#include "formats/xmesh_tokens.h"

namespace quorel {
namespace {

using fixtures::XFileDesc;
using fixtures::XFrameDesc;
using fixtures::XMaterialDesc;
using fixtures::XMeshDesc;
using fixtures::XTokenWriter;

// Copies the header up to its first NUL byte, so a 15-character literal gives a 15-byte file, then
// appends the rest.
Bytes with_header(const char* header16, const Bytes& rest = {}) {
  Bytes out(header16, header16 + std::strlen(header16));
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// Records a failure with the parser's message but does not stop the test, and returns an empty
// model so later size assertions still run and report.
XModel parse_ok(const Bytes& file) {
  auto model = parse_x_mesh(file);
  EXPECT_TRUE(model) << model.error().message();
  return model ? *model : XModel{};
}

// Token bytes are only a body, so they are wrapped as a plain binary file before parsing.
XModel parse_tokens(const XTokenWriter& w) { return parse_ok(fixtures::write_x_binary(w.bytes())); }

// A unit cube around the origin: 8 corners, six quads; the top and bottom in
// material 1 (textured), the sides in material 0.
XMeshDesc cube() {
  XMeshDesc m;
  m.name = "Box";
  m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                 {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  m.faces = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7}, {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
  // The normals have lengths 2 and 3 rather than 1, so the tests can see that they are normalised.
  m.normals = {{0, 0, -2}, {0, 0, -2}, {0, 0, -2}, {0, 0, -2},
               {0, 0, 3},  {0, 0, 3},  {0, 0, 3},  {0, 0, 3}};
  m.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // The second texture name has a folder and surrounding spaces; the parsed mesh keeps only the
  // trimmed file name.
  m.materials = {XMaterialDesc{{0.5f, 0.25f, 1.0f, 1.0f}, std::nullopt},
                 XMaterialDesc{{1, 1, 1, 0.5f}, " Textures\\Stone_D.bmp "}};
  // Faces 4 and 5 are the quads at y = 1 and y = 0.
  m.face_materials = {0, 0, 0, 0, 1, 1};
  return m;
}

// The cube nested in two frames translated by (1, 0, 0) and (0, 0, 2).
XFileDesc cube_file() {
  // The mesh sits in the inner frame, so each position is moved by both translations: (0, 0, 0)
  // ends up at (1, 0, 2).
  XFrameDesc inner{"Inner", fixtures::translation_matrix(0, 0, 2), {cube()}, {}};
  XFrameDesc outer{"Outer", fixtures::translation_matrix(1, 0, 0), {}, {inner}};
  XFileDesc file;
  file.frames = {outer};
  return file;
}

TEST(XMesh, CubeWithTwoMaterialsGivesTwoMovedMeshes) {
  const XModel model = parse_ok(fixtures::write_x_binary(fixtures::x_body(cube_file())));
  // Each material used by some face gives one mesh, in material order: the sides first, then the
  // caps.
  ASSERT_EQ(model.size(), 2u);

  const XMesh& sides = model[0];
  EXPECT_FALSE(sides.texture);
  EXPECT_EQ(sides.colour, (std::array<float, 4>{0.5f, 0.25f, 1.0f, 1.0f}));
  // Four quads: eight triangles over the eight corners, numbered by first use.
  EXPECT_EQ(sides.triangles.size(), 8u);
  ASSERT_EQ(sides.positions.size(), 8u);
  EXPECT_EQ(sides.positions[0], (Vec3f{1, 0, 2}));
  // Corner 1 at (1, 0, 0) plus (1, 0, 2) gives (2, 0, 2).
  EXPECT_EQ(sides.positions[1], (Vec3f{2, 0, 2}));
  // The second side face {5, 4, 7, 6} brings in corner 5 first: (1, 0, 1) moves to (2, 0, 3).
  EXPECT_EQ(sides.positions[4], (Vec3f{2, 0, 3}));
  // Quad 0 1 2 3 fans from its first index into (0 1 2) and (0 2 3).
  EXPECT_EQ(sides.triangles[0], (std::array<std::uint32_t, 3>{0, 1, 2}));
  EXPECT_EQ(sides.triangles[1], (std::array<std::uint32_t, 3>{0, 2, 3}));
  EXPECT_EQ(sides.normals[0], (Vec3f{0, 0, -1}));  // normalised
  // New index 4 is corner 5, whose normal (0, 0, 3) becomes unit length.
  EXPECT_EQ(sides.normals[4], (Vec3f{0, 0, 1}));

  const XMesh& caps = model[1];
  EXPECT_EQ(caps.texture, "Stone_D.bmp");
  EXPECT_EQ(caps.colour, (std::array<float, 4>{1, 1, 1, 0.5f}));
  // Two quads fan into four triangles, and the two cap faces together touch all eight corners.
  EXPECT_EQ(caps.triangles.size(), 4u);
  EXPECT_EQ(caps.positions.size(), 8u);
  // Corner 3 is at (0, 1, 0) and becomes (1, 1, 2) after both frames.
  EXPECT_EQ(caps.positions[0], (Vec3f{1, 1, 2}));  // corner 3 comes first
  // The UV of corner 3 follows it to its new index 0.
  EXPECT_EQ(caps.uvs[0], (Vec2f{0, 1}));
  for (const XMesh& m : model) {
    EXPECT_EQ(m.normals.size(), m.positions.size());
    EXPECT_EQ(m.uvs.size(), m.positions.size());
  }
}

TEST(XMesh, CompressedInSeveralBlocksGivesTheSameMeshes) {
  const Bytes body = fixtures::x_body(cube_file());
  std::vector<std::size_t> blocks;
  // Each block holds 97 body bytes, and blocks receives each block's byte offset in the packed
  // file.
  const Bytes packed = fixtures::write_x_mszip(body, 97, &blocks);
  // More than three blocks means the reader must cross several block boundaries.
  ASSERT_GT(blocks.size(), 3u);
  auto read = read_x_body(packed);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, body);
  // The same model must come out whether the body is compressed or stored plainly.
  EXPECT_EQ(parse_ok(packed), parse_ok(fixtures::write_x_binary(body)));
}

TEST(XMesh, BlocksReachBackIntoEarlierBlocks) {
  // Two identical 2000-byte halves: the second block is almost all one match
  // into the first, so it is tiny, and it decodes only with that history.
  Bytes body;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 2000; ++i) {
    // A fixed-seed linear congruential sequence. The top byte is kept because the low bits of such
    // a generator repeat with short periods.
    seed = seed * 1103515245u + 12345u;
    body.push_back(static_cast<std::uint8_t>(seed >> 24));
  }
  body.insert(body.end(), body.begin(), body.end());
  std::vector<std::size_t> blocks;
  const Bytes packed = fixtures::write_x_mszip(body, 2000, &blocks);
  // 4000 bytes at 2000 per block give exactly two blocks.
  ASSERT_EQ(blocks.size(), 2u);
  // In these files a block starts with a two-byte little-endian declared output size, then a
  // two-byte compressed size, then the 'CK' marker, then the deflate data at offset 6.
  const std::size_t second_size = read_u16le(packed, blocks[1] + 2);
  EXPECT_LT(second_size, 40u);
  auto read = read_x_body(packed);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, body);

  // The second block alone, as the only block, has no history to reach into.
  Bytes alone(packed.begin(), packed.begin() + 20);
  alone.insert(alone.end(), packed.begin() + static_cast<std::ptrdiff_t>(blocks[1]), packed.end());
  auto broken = read_x_body(alone);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "invalid format: MSZIP deflate error: failed");
}

TEST(XMesh, BadBlocksGiveTheirErrors) {
  const Bytes body = fixtures::x_body(cube_file());
  std::vector<std::size_t> blocks;
  const Bytes good = fixtures::write_x_mszip(body, 200, &blocks);
  ASSERT_GE(blocks.size(), 3u);
  // Breaking the second block means the first decodes cleanly, so the error comes from a later
  // block.
  const std::size_t b = blocks[1];
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
    const char* message;
  };
  const Case cases[] = {
      {"reserved deflate block type", b + 6, 0xFF, "invalid format: MSZIP deflate error: failed"},
      {"marker", b + 5, 'X', "invalid format: invalid MSZIP 'CK' block marker"},
      {"declared smaller than the stream", b, 150,
       "invalid format: MSZIP deflate error: output space exhausted"},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    bad[c.at] = c.value;
    // The high byte of the little-endian size is cleared, so the declared size is exactly 150.
    if (c.at == b) bad[b + 1] = 0;
    auto model = parse_x_mesh(bad);
    ASSERT_FALSE(model) << c.what;
    EXPECT_EQ(model.error().message(), c.message) << c.what;
  }
}

TEST(XMesh, BlocksThatEndEarlyEndTheBodyQuietly) {
  const Bytes body = fixtures::x_body(cube_file());
  std::vector<std::size_t> blocks;
  const Bytes good = fixtures::write_x_mszip(body, 200, &blocks);
  ASSERT_GE(blocks.size(), 3u);
  const std::size_t last = blocks.back();

  // The last block cut short: the body holds every block before it.
  auto cut = read_x_body(Bytes(good.begin(), good.end() - 1));
  ASSERT_TRUE(cut) << cut.error().message();
  EXPECT_EQ(*cut, Bytes(body.begin(),
                        body.begin() + static_cast<std::ptrdiff_t>(200 * (blocks.size() - 1))));

  // A compressed size below 2 stops reading there.
  Bytes tiny = good;
  // Writes a little-endian compressed size of 1 into the last block.
  tiny[last + 2] = 1;
  tiny[last + 3] = 0;
  EXPECT_EQ(read_x_body(tiny).value().size(), 200 * (blocks.size() - 1));

  // A stream that stops before its declared size: the output is what came out.
  Bytes larger = good;
  // Writes 0xFF then 0x7F, which is 32767 in little-endian.
  larger[blocks[0]] = 0xFF;  // 32767 declared; the stream gives 200
  larger[blocks[0] + 1] = 0x7F;
  auto shorter = read_x_body(larger);
  ASSERT_TRUE(shorter) << shorter.error().message();
  // The whole body still comes back, so a block that produces less than it declares keeps its
  // output and reading goes on with the next block.
  EXPECT_EQ(*shorter, body);
}

TEST(XMesh, HeaderErrors) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;
  };
  const Case cases[] = {
      {"15 bytes", with_header("xof 0303bin 003"),
       "invalid format: missing 'xof ' DirectX .x header"},
      {"no space after xof", with_header("xof00303bin 0032"),
       "invalid format: missing 'xof ' DirectX .x header"},
      {"text format", with_header("xof 0303txt 0032"),
       "invalid format: unsupported DirectX .x format txt "},
      {"compressed text", with_header("xof 0303tzip0032"),
       "invalid format: unsupported DirectX .x format tzip"},
      {"bzip of 19 bytes", with_header("xof 0303bzip0032", {1, 2, 3}),
       "invalid format: truncated xof bzip header"},
  };
  for (const Case& c : cases) {
    auto model = parse_x_mesh(c.bytes);
    ASSERT_FALSE(model) << c.what;
    EXPECT_EQ(model.error().message(), c.message) << c.what;
  }
  // Four to seven bytes after a bzip header, with no full block, give an empty body and an empty
  // model rather than an error.
  for (std::size_t extra = 0; extra < 4; ++extra) {
    const Bytes file = with_header("xof 0303bzip0032", Bytes(4 + extra, 0xFF));
    auto body = read_x_body(file);
    ASSERT_TRUE(body) << extra;
    EXPECT_TRUE(body->empty());
    EXPECT_TRUE(parse_ok(file).empty());
  }
}

TEST(XMesh, FacesBecomeFansPerMaterial) {
  XMeshDesc m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}, {2, 2, 2}};
  m.faces = {
      {0, 1, 2, 3},  // quad: (0 1 2) (0 2 3)
      {0, 1},        // two indices: dropped
      {9, 0, 1},     // first index out of range: dropped
      {5, 9, 0, 1},  // (5 9 0) dropped, (5 0 1) kept
      {1, 2, 3},     // material index 7 of 2 materials: the last
      {2, 3, 0},     // no material index: material 0
  };
  m.materials = {XMaterialDesc{}, XMaterialDesc{{1, 0, 0, 1}, "b.png"}};
  m.face_materials = {0, 0, 0, 0, 7};
  XFileDesc file;
  file.meshes = {m};
  const XModel model = parse_ok(fixtures::write_x_binary(fixtures::x_body(file)));
  ASSERT_EQ(model.size(), 2u);
  using T = std::array<std::uint32_t, 3>;
  // Material 0: vertices numbered by first use 0 1 2 3, then 5 as 4.
  EXPECT_EQ(model[0].triangles, (std::vector<T>{{0, 1, 2}, {0, 2, 3}, {4, 0, 1}, {2, 3, 0}}));
  // Corner 4 at (5, 5, 5) is used by no kept triangle, so it is not in the output.
  EXPECT_EQ(model[0].positions,
            (std::vector<Vec3f>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 2}}));
  // Numbering restarts for each material: the triangle (1 2 3) becomes (0 1 2) over just those
  // three corners.
  EXPECT_EQ(model[1].triangles, (std::vector<T>{{0, 1, 2}}));
  EXPECT_EQ(model[1].positions, (std::vector<Vec3f>{{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
  EXPECT_EQ(model[1].texture, "b.png");
  // No normals and no coordinates in the file: up and (0, 0).
  EXPECT_EQ(model[1].normals, std::vector<Vec3f>(3, Vec3f{0, 1, 0}));
  EXPECT_EQ(model[1].uvs, std::vector<Vec2f>(3, Vec2f{0, 0}));
}

TEST(XMesh, OnlyMaterialsWithTrianglesGiveMeshes) {
  XMeshDesc m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  m.faces = {{0, 1, 2}};
  m.materials = {XMaterialDesc{{0, 1, 0, 1}, "unused.png"},
                 XMaterialDesc{{1, 1, 1, 1}, "used.png"}};
  m.face_materials = {1};
  XFileDesc file;
  file.meshes = {m};
  const XModel model = parse_ok(fixtures::write_x_binary(fixtures::x_body(file)));
  // Material 0 has no faces, so it gives no mesh even though it has a colour and a texture.
  ASSERT_EQ(model.size(), 1u);
  EXPECT_EQ(model[0].texture, "used.png");
}

TEST(XMesh, PerFaceNormalsAndShortCoordinatesAreRepaired) {
  XMeshDesc m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  m.faces = {{0, 1, 2}, {1, 3, 2}};
  m.normals = {{0, 0, 1}, {0, 0, 1}};  // one per face, not per vertex
  m.uvs = {{0.5f, 0.25f}};
  XFileDesc file;
  file.meshes = {m};
  const XModel model = parse_ok(fixtures::write_x_binary(fixtures::x_body(file)));
  ASSERT_EQ(model.size(), 1u);
  // Two normals for four positions do not match the vertex count, so all four are replaced by the
  // up vector.
  EXPECT_EQ(model[0].normals, std::vector<Vec3f>(4, Vec3f{0, 1, 0}));
  // The single UV is kept for vertex 0, and the missing ones are filled with (0, 0).
  EXPECT_EQ(model[0].uvs, (std::vector<Vec2f>{{0.5f, 0.25f}, {0, 0}, {0, 0}, {0, 0}}));
}

// A triangle mesh written token by token, for the cases the model writer
// cannot express.
XTokenWriter& triangle_mesh(XTokenWriter& w, const char* keyword = "Mesh") {
  // Three vertices.
  const std::uint32_t count[] = {3};
  const float vertices[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 7};  // the 10th value is ignored
  // One face of three indices: 0 1 2.
  const std::uint32_t faces[] = {1, 3, 0, 1, 2};
  // The mesh object is left open so callers can add children; each caller must close it.
  return w.name(keyword).name("tri").open().ints(count).floats(vertices).ints(faces);
}

TEST(XMesh, TemplateNamesMatchWholeAndWithoutCase) {
  struct Case {
    const char* keyword;
    bool read;
  };
  const Case cases[] = {
      {"Mesh", true}, {"MESH", true}, {"mesh", true}, {"MeshX", false}, {"Mes", false}};
  for (const Case& c : cases) {
    XTokenWriter w;
    triangle_mesh(w, c.keyword).close();
    // An unmatched keyword makes the block an unknown object, so nothing is read from it.
    EXPECT_EQ(parse_tokens(w).size(), c.read ? 1u : 0u) << c.keyword;
  }
}

TEST(XMesh, NormalsAndMatricesFollowTheFrameChain) {
  // The child translates by (1, 0, 0), the parent turns 90 degrees about y
  // (x to -z): the child's matrix is applied first.
  const float turn[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  const auto shift = fixtures::translation_matrix(1, 0, 0);
  XTokenWriter w;
  w.name("Frame").name("Parent").open();
  w.name("FrameTransformMatrix").open().floats(turn).close();
  w.name("Frame").name("Child").open();
  w.name("FrameTransformMatrix").open().floats(shift).close();
  triangle_mesh(w);
  const float normals[] = {0, 0, 5, 0, 0, 0, 3, 0, 4};  // (3, 0, 4) turns to (4, 0, -3)
  const std::uint32_t three[] = {3};
  w.name("MeshNormals").open().ints(three).floats(normals).close();
  w.close();  // mesh
  w.close();  // child
  w.close();  // parent
  const XModel model = parse_tokens(w);
  ASSERT_EQ(model.size(), 1u);
  // Vertex (1, 0, 0) is shifted to (2, 0, 0) by the child, then turned to (0, 0, -2) by the
  // parent. Vertex (0, 0, 0) becomes (1, 0, 0) and then (0, 0, -1).
  EXPECT_EQ(model[0].positions, (std::vector<Vec3f>{{0, 0, -1}, {0, 0, -2}, {0, 1, -1}}));
  // Normals turn but do not move; a zero normal points up.
  EXPECT_EQ(model[0].normals, (std::vector<Vec3f>{{1, 0, 0}, {0, 1, 0}, {0.8f, 0, -0.6f}}));
}

TEST(XMesh, MatrixAfterAMeshDoesNotMoveIt) {
  const auto shift = fixtures::translation_matrix(0, 3, 0);
  XTokenWriter w;
  // A frame without a name.
  w.name("Frame").open();
  triangle_mesh(w).close();
  w.name("FrameTransformMatrix").open().floats(shift).close();
  triangle_mesh(w).close();
  w.close();
  const XModel model = parse_tokens(w);
  ASSERT_EQ(model.size(), 2u);
  // The mesh written before the matrix keeps its vertex (0, 1, 0).
  EXPECT_EQ(model[0].positions[2], (Vec3f{0, 1, 0}));
  // The mesh after the matrix is shifted by (0, 3, 0) to (0, 4, 0), so a matrix only moves the
  // meshes that follow it in its frame.
  EXPECT_EQ(model[1].positions[2], (Vec3f{0, 4, 0}));
}

TEST(XMesh, SkipsWhatItDoesNotRead) {
  XTokenWriter w;
  // A template naming Mesh, an unknown data object holding a mesh, and a
  // reference block: none of them is read.
  w.id(fixtures::kXTemplate).name("Frame").open().guid().name("Mesh").name("m").id(20).close();
  // A data object of an unknown type is skipped, together with the mesh nested inside it.
  w.name("Header").name("h").open().integer(1);
  triangle_mesh(w).close();
  w.close();
  // A brace block holding only a name is a reference; the mesh name inside it is not read as a
  // mesh.
  w.open().name("Mesh").close();
  w.name("Frame").name("F").open();
  w.open().name("tri").close();  // { tri }: not resolved
  // The mesh inside the animation set is skipped like any other unknown object's content.
  w.name("AnimationSet").name("anim").open();
  triangle_mesh(w).close();
  w.close();
  // A template named Mesh is a declaration, not a mesh object.
  w.id(fixtures::kXTemplate).name("Mesh").open().name("Mesh").close();
  triangle_mesh(w, "mesh").close();  // the one mesh read
  w.close();
  const XModel model = parse_tokens(w);
  ASSERT_EQ(model.size(), 1u);
  EXPECT_EQ(model[0].triangles.size(), 1u);
}

TEST(XMesh, MaterialsReadColourAndTextureOnly) {
  XTokenWriter w;
  triangle_mesh(w);
  // Three materials, one face index, and that face uses material 2.
  const std::uint32_t list[] = {3, 1, 2};
  const float short_list[] = {9, 9};
  // Only the first four values are used as the colour; the values after them are ignored.
  const float colour[] = {0.1f, 0.2f, 0.3f, 0.4f, 10, 0, 0, 0, 0, 0, 0};
  const float inner[] = {5, 5, 5, 5};
  w.name("MeshMaterialList").open().ints(list);
  w.name("Material").name("a").open().floats(short_list).floats(colour);
  // The floats of an unknown child object do not replace the material colour.
  w.name("Other").open().floats(inner).close();
  w.name("TextureFilename").open().string("maps/wall.png").close().close();
  w.open().name("Elsewhere").close();  // a reference: not looked up
  w.name("Material").name("b").open().floats(inner);
  // Material b's texture object is empty, and the string after it closes belongs to the material,
  // not to its texture.
  w.name("TextureFilename").open().close().string("late.png").close();
  w.name("Material")
      .name("c")
      .open()
      .floats(inner)
      .name("TextureFilename")
      .open()
      .string("  ")
      .close()
      .close();
  w.close();  // list
  w.close();  // mesh
  const XModel model = parse_tokens(w);
  ASSERT_EQ(model.size(), 1u);
  // Face material 2 of three read materials: the third, whose name trims to empty.
  EXPECT_EQ(model[0].texture, "");
  // Material c has no float list before its four fives, so those become its colour.
  EXPECT_EQ(model[0].colour, (std::array<float, 4>{5, 5, 5, 5}));

  XTokenWriter first;
  triangle_mesh(first);
  // One material, one face index, and that face uses material 0.
  const std::uint32_t first_list[] = {1, 1, 0};
  first.name("MeshMaterialList").open().ints(first_list);
  first.name("Material").open().floats(short_list).floats(colour);
  first.name("Other").open().floats(inner).close();
  // The four closes end, in order, the texture, the material, the list and the mesh.
  first.name("TextureFilename").open().string("maps\\wall.png").close().close().close().close();
  const XModel one = parse_tokens(first);
  ASSERT_EQ(one.size(), 1u);
  // The folder before the backslash is dropped.
  EXPECT_EQ(one[0].texture, "wall.png");
  // The two-value list is too short to be a colour, so the next list gives it. The floats inside
  // Other are not used.
  EXPECT_EQ(one[0].colour, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST(XMesh, StreamEndsAtUnknownIdsAndCutData) {
  // An unknown id ends the stream: the mesh read so far is kept.
  XTokenWriter unknown;
  triangle_mesh(unknown).id(4).close();
  EXPECT_EQ(parse_tokens(unknown).size(), 1u);
  // A face list whose data runs past the end: no faces, no mesh.
  XTokenWriter cut;
  const std::uint32_t count[] = {3};
  const float vertices[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  cut.name("Mesh").open().ints(count).floats(vertices);
  const std::uint8_t partial[] = {6, 0, 5, 0, 0, 0, 1, 0, 0, 0};
  cut.raw(partial);
  EXPECT_TRUE(parse_tokens(cut).empty());
  // Face counts larger than the list stop reading where the list ends.
  XTokenWriter long_count;
  // 1000 faces are declared. Face (0 1 2) is read, but the second face claims three indices when
  // only two remain, so reading stops there.
  const std::uint32_t faces[] = {1000, 3, 0, 1, 2, 3, 0, 2};
  long_count.name("Mesh").open().ints(count).floats(vertices).ints(faces).close();
  const XModel model = parse_tokens(long_count);
  ASSERT_EQ(model.size(), 1u);
  EXPECT_EQ(model[0].triangles.size(), 1u);
}

TEST(XTokenReader, ReadsEveryTokenKind) {
  XTokenWriter w;
  const std::uint32_t ints[] = {7, 8};
  const float floats[] = {1.5f};
  // A name holding a byte that is not valid UTF-8.
  w.name("Na\xFFme").string("str", fixtures::kXComma).integer(42).guid().ints(ints).floats(floats);
  w.open().close().id(fixtures::kXTemplate).id(12).id(58).id(21);
  XTokenReader r(w.bytes());
  XToken t = r.next();
  EXPECT_EQ(t.kind, XTokenKind::Name);
  // The invalid byte is replaced rather than rejected, so the token still reads as a name.
  EXPECT_EQ(t.text, "Na\xEF\xBF\xBDme");
  t = r.next();
  EXPECT_EQ(t.kind, XTokenKind::String);
  EXPECT_EQ(t.text, "str");
  t = r.next();
  EXPECT_EQ(t.kind, XTokenKind::Integer);
  EXPECT_EQ(t.int_at(0), 42u);
  EXPECT_EQ(r.next().kind, XTokenKind::Other);  // GUID
  t = r.next();
  EXPECT_EQ(t.kind, XTokenKind::IntegerList);
  ASSERT_EQ(t.count, 2u);
  // int_at indexes into the list's values.
  EXPECT_EQ(t.int_at(1), 8u);
  t = r.next();
  EXPECT_EQ(t.kind, XTokenKind::FloatList);
  EXPECT_EQ(t.float_at(0), 1.5f);
  // peek returns the next token without consuming it, so next gives the same brace again.
  EXPECT_EQ(r.peek().kind, XTokenKind::OpenBrace);
  EXPECT_EQ(r.next().kind, XTokenKind::OpenBrace);
  EXPECT_EQ(r.next().kind, XTokenKind::CloseBrace);
  EXPECT_EQ(r.next().kind, XTokenKind::Template);
  EXPECT_EQ(r.next().kind, XTokenKind::Other);
  EXPECT_EQ(r.next().kind, XTokenKind::Other);
  EXPECT_EQ(r.next().kind, XTokenKind::End);  // id 21 ends the stream
  // Once the stream has ended, every further call keeps returning End.
  EXPECT_EQ(r.next().kind, XTokenKind::End);
}

TEST(XTokenReader, ListCountsBeyondTheBodyEndTheStream) {
  XTokenWriter w;
  w.open();
  const std::uint8_t huge_list[] = {7, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  w.raw(huge_list);
  XTokenReader r(w.bytes());
  EXPECT_EQ(r.next().kind, XTokenKind::OpenBrace);
  // The list's count would run past the body, so the reader ends the stream instead of reading the
  // list.
  EXPECT_EQ(r.next().kind, XTokenKind::End);
}

}  // namespace
}  // namespace quorel
