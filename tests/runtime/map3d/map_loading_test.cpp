// Loading a map from the game's files: its models, the textures of the time
// of day with their fallbacks, what a failed load leaves, and the view.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/formats/engine_images.h"
#include "fixtures/formats/map3dm_writer.h"
#include "fixtures/render/pictures.h"
#include "map_test_support.h"

namespace quorel {
namespace {

using map_test::MapFolder;

// A small picture of one colour, so each file is told apart by its pixels.
Surface plain(std::uint32_t colour, std::uint32_t w = 4, std::uint32_t h = 2) {
  return fixtures::solid_surface(w, h, colour);
}

// Encodes a surface in the engine's two picture formats, so a file written to the folder decodes
// to pixels the test already knows.
Bytes rmt_of(const Surface& s) { return fixtures::rmt_picture(s.pixels, s.width, s.height); }
Bytes akb_of(const Surface& s) { return fixtures::akb_picture(s.pixels, s.width, s.height); }

// Parses the same sample file that load_map should read. A parse failure adds a non-fatal failure
// naming the file and returns an empty model, so the comparison then fails without crashing.
XModel model_of(const fixtures::SampleMap& m, std::string_view name) {
  auto model = parse_x_mesh(*fixtures::find_file(m, name));
  EXPECT_TRUE(model) << name;
  return model ? std::move(*model) : XModel{};
}

// Searches the sample's textures by exact name. An unknown name adds a failure and returns a
// static empty surface, so the returned reference stays valid.
const Surface& texture_of(const fixtures::SampleMap& m, std::string_view name) {
  for (const auto& [n, picture] : m.textures) {
    if (n == name) return picture;
  }
  ADD_FAILURE() << name;
  static const Surface none;
  return none;
}

// Sets the fields a load must reset (overrides, region record, pending event, view flags)
// alongside the position fields it must keep, then checks both groups.
TEST(MapLoading, ModelsTexturesAndSwitchesWithThePositionKept) {
  MapFolder folder;
  Map3dState s;
  s.grid_x = 5;
  s.grid_y = 7;
  s.dir = 2;
  s.pitch_deg = -3.0f;
  s.cell_walkable_overrides = {{1, 1, false}};
  s.last_region = {true, 1, 1, 0, 3};
  s.pending_event = {true, 3};
  s.render_enabled = false;
  s.visible_over_2d = false;
  s.load_map("Sample.3dm", folder.assets());

  ASSERT_TRUE(s.map);
  EXPECT_EQ(s.map_name, "Sample.3dm");  // as the script wrote it
  const fixtures::SampleMap& m = folder.sample();
  // Name records first, then object names.
  ASSERT_EQ(s.models.size(), 3u);
  EXPECT_EQ(s.models[0], model_of(m, "walls.x"));
  EXPECT_EQ(s.models[1], model_of(m, "floor.x"));
  EXPECT_EQ(s.models[2], model_of(m, "props.x"));
  // Keys are the lower-cased names the meshes give; the PNGs as decoded.
  ASSERT_EQ(s.texture_cache.size(), 3u);
  for (const char* name : {"wall_d.png", "floor_d.png", "fence_d.png"}) {
    ASSERT_TRUE(s.texture_cache.count(name)) << name;
    EXPECT_EQ(s.texture_cache.at(name).pixels, texture_of(m, name).pixels) << name;
  }

  EXPECT_EQ(s.grid_x, 5);
  EXPECT_EQ(s.grid_y, 7);
  EXPECT_EQ(s.dir, 2);
  EXPECT_EQ(s.pitch_deg, -3.0f);
  // EXPECT_EQ counts -0.0 equal to 0.0, so the signbit check on the next line is what shows the
  // offset is a negation, not a plain zero.
  EXPECT_EQ(s.height_offset, 0.0f);
  EXPECT_TRUE(std::signbit(s.height_offset));  // minus the map's eye value of 0
  // Cell (5, 7) puts the eye at its centre, x 5.5 and z 7.5; facing 2 gives yaw 180, and the pitch
  // of -3 carries over.
  EXPECT_EQ(s.camera, (Camera3d{5.5f, 1.5f, 7.5f, 180.0f, -3.0f, 55.0f, 0.12f, 90.0f}));
  EXPECT_TRUE(s.cell_walkable_overrides.empty());
  EXPECT_FALSE(s.last_region.set);
  EXPECT_FALSE(s.pending_event.set);
  EXPECT_TRUE(s.render_enabled);
  EXPECT_TRUE(s.visible_over_2d);
  EXPECT_TRUE(s.redraw_pending);
  EXPECT_TRUE(folder.assets().missing_assets().empty());
}

TEST(MapLoading, TheEyeHeightComesFromTheMap) {
  MapFolder folder;
  fixtures::Map3dmDesc d;
  d.version = 7;
  d.w = 2;
  d.h = 2;
  d.eye_value = 0.75f;
  // A map of w x h has a walk grid of 2w x 2h cells, the same shape grid_map builds, so 2 x 2
  // needs 16 entries, all free.
  d.grid.assign(16, 0);
  folder.write("high.3dm", fixtures::write_3dm(d));
  Map3dState s;
  s.load_map("high.3dm", folder.assets());
  ASSERT_TRUE(s.map);
  EXPECT_EQ(s.height_offset, -0.75f);
  EXPECT_EQ(s.camera.eye_y, 0.75f);
  // The description names no model files, so no models load.
  EXPECT_TRUE(s.models.empty());
}

TEST(MapLoading, TextureVariantsPerTimeOfDayAndTheirFallbacks) {
  MapFolder folder;
  const Surface wall_morning = plain(rgba(1, 2, 3, 255));
  const Surface floor_day_rmt = plain(rgba(4, 5, 6, 255), 3, 3);
  const Surface fence_morning = plain(rgba(7, 8, 9, 200), 2, 5);
  folder.write("wall_m.rmt", rmt_of(wall_morning));
  folder.write("floor_d.rmt", rmt_of(floor_day_rmt));
  folder.write("fence_m.akb", akb_of(fence_morning));
  folder.write("wall_n.rmt", Bytes{'R', 'M', 'T', ' ', 1, 2});  // does not decode
  const fixtures::SampleMap& m = folder.sample();
  const Surface& wall_png = texture_of(m, "wall_d.png");
  const Surface& fence_png = texture_of(m, "fence_d.png");

  struct Case {
    std::uint8_t time_of_day;
    const Surface* wall;
    const Surface* floor;
    const Surface* fence;
  };
  const Case cases[] = {
      // Day: no RMT or AKB of the wall, so its PNG; the floor's day RMT wins over its PNG.
      {0, &wall_png, &floor_day_rmt, &fence_png},
      // Morning: the wall's and fence's own variants; no floor variant, so the day RMT.
      {3, &wall_morning, &floor_day_rmt, &fence_morning},
      // Night: the wall's variant is broken, so the next candidates down to the PNG.
      {2, &wall_png, &floor_day_rmt, &fence_png},
  };
  for (const Case& c : cases) {
    Map3dState s;
    s.time_of_day_code = c.time_of_day;
    s.load_map(m.map_file, folder.assets());
    ASSERT_EQ(s.texture_cache.size(), 3u);
    EXPECT_EQ(s.texture_cache.at("wall_d.png"), *c.wall) << int{c.time_of_day};
    EXPECT_EQ(s.texture_cache.at("floor_d.png"), *c.floor) << int{c.time_of_day};
    EXPECT_EQ(s.texture_cache.at("fence_d.png"), *c.fence) << int{c.time_of_day};

    // Changing the time of day afterwards gives the same textures as loading then.
    Map3dState later;
    later.load_map(m.map_file, folder.assets());
    later.command(Map3dCommand{Map3dCommand::SetTimeOfDay{c.time_of_day}}, folder.assets());
    EXPECT_EQ(later.texture_cache, s.texture_cache) << int{c.time_of_day};
  }
}

TEST(MapLoading, TextureCandidateNames) {
  struct Case {
    std::string name;
    std::uint8_t time_of_day;
    std::vector<std::string> candidates;
  };
  // Read from the rows: the directory part is cut at either slash. If the stem ends in _ and a
  // time-of-day letter (d, e, n, m, s for codes 0, 1, 2, 3, 4), the list is the stem with the
  // current letter (.rmt, .akb), then the _d stem as .rmt, then the own stem (.rmt, .akb), then
  // the bare file name; repeats stay. Any other ending gives only stem.rmt, stem.akb and the name.
  // Only the last extension is cut (a.b_n).
  const Case cases[] = {
      {"wall_d.bmp", 2,
       {"wall_n.rmt", "wall_n.akb", "wall_d.rmt", "wall_d.rmt", "wall_d.akb", "wall_d.bmp"}},
      {"tree_d.png", 1,
       {"tree_e.rmt", "tree_e.akb", "tree_d.rmt", "tree_d.rmt", "tree_d.akb", "tree_d.png"}},
      {"textures\\sub/rock_s.tga", 4,
       {"rock_s.rmt", "rock_s.akb", "rock_d.rmt", "rock_s.rmt", "rock_s.akb", "rock_s.tga"}},
      {"stone.png", 3, {"stone.rmt", "stone.akb", "stone.png"}},
      {"sign_x.png", 0, {"sign_x.rmt", "sign_x.akb", "sign_x.png"}},
      {"_d.png", 2, {"_d.rmt", "_d.akb", "_d.png"}},  // too short for a variant
      {"moss_m", 0, {"moss_d.rmt", "moss_d.akb", "moss_d.rmt", "moss_m.rmt", "moss_m.akb", "moss_m"}},
      {"a.b_n.png", 3, {"a.b_m.rmt", "a.b_m.akb", "a.b_d.rmt", "a.b_n.rmt", "a.b_n.akb", "a.b_n.png"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(texture_file_candidates(c.name, c.time_of_day), c.candidates) << c.name;
  }
}

// walls.x and WALLS.X load once, and data\Props.x resolves to props.x. Room_Light01.x and
// sky_tone.x exist in the folder yet give no model.
TEST(MapLoading, ModelsOnceEachWithoutLightsAndTheAbsentOneRecorded) {
  MapFolder folder;
  fixtures::Map3dmDesc d;
  d.version = 7;
  d.w = 2;
  d.h = 2;
  d.grid.assign(16, 0);
  d.file_names = {fixtures::name_bytes("walls.x"), fixtures::name_bytes("WALLS.X"),
                  fixtures::name_bytes("Room_Light01.x"), fixtures::name_bytes("sky_tone.x"),
                  fixtures::name_bytes("absent.x")};
  d.object_names = {fixtures::name_bytes("data\\Props.x")};
  folder.write("set.3dm", fixtures::write_3dm(d));
  // These files exist, so their absence from models comes from their names and not from a failed
  // lookup.
  folder.write("Room_Light01.x", *fixtures::find_file(folder.sample(), "props.x"));
  folder.write("sky_tone.x", *fixtures::find_file(folder.sample(), "props.x"));
  folder.write("broken.x", Bytes{'x', 'o', 'f'});

  Map3dState s;
  const AssetFs& assets = folder.assets();
  s.load_map("set.3dm", assets);
  ASSERT_TRUE(s.map);
  ASSERT_EQ(s.models.size(), 2u);
  EXPECT_EQ(s.models[0], model_of(folder.sample(), "walls.x"));
  EXPECT_EQ(s.models[1], model_of(folder.sample(), "props.x"));
  // Only the missing file is recorded; the skipped names are not.
  EXPECT_EQ(assets.missing_assets(),
            (std::vector<MissingAsset>{{"absent.x", ResourceKind::Data}}));
}

TEST(MapLoading, AMapThatCannotBeReadChangesNothing) {
  MapFolder folder;
  folder.write("short.3dm", Bytes(27, 0));
  const AssetFs& assets = folder.assets();
  Map3dState s = map_test::walking_state(folder);
  s.step(1);
  s.cell_walkable_overrides = {{2, 2, true}};
  s.time_of_day_code = 2;
  // The copy is taken after setting non-default fields, so the equality checks catch any field a
  // failed load resets.
  const Map3dState before = s;
  s.load_map("short.3dm", assets);
  EXPECT_EQ(s, before);
  s.load_map("gone.3dm", assets);
  EXPECT_EQ(s, before);
  EXPECT_EQ(assets.missing_assets(), (std::vector<MissingAsset>{{"gone.3dm", ResourceKind::Data}}));
}

TEST(MapLoading, RenderDrawsOnlyAPendingViewOfALoadedMap) {
  MapFolder folder;
  Map3dState s;
  Surface layer = fixtures::coordinate_surface(64, 48, 255);
  const Surface untouched = layer;
  s.redraw_pending = true;
  // With no map, render returns false and leaves the layer alone, even with a redraw pending.
  EXPECT_FALSE(s.render(layer));  // no map
  EXPECT_EQ(layer, untouched);

  s.load_map(folder.sample().map_file, folder.assets());
  s.redraw_pending = false;
  EXPECT_FALSE(s.render(layer));
  EXPECT_EQ(layer, untouched);

  s.redraw_pending = true;
  s.time_of_day_code = 1;
  EXPECT_TRUE(s.render(layer));
  EXPECT_FALSE(s.redraw_pending);
  // The expected picture is drawn separately on a fresh 64 x 48 surface with an empty depth vector
  // and time of day 1. Equality therefore means render replaced the whole coordinate pattern and
  // kept the depth it produced.
  Surface expected(64, 48);
  std::vector<float> depth;
  draw_mesh(depth, expected, s.models, s.texture_cache, s.camera, 1);
  EXPECT_EQ(layer, expected);
  EXPECT_EQ(s.depth_buffer, depth);
}

}  // namespace
}  // namespace quorel
