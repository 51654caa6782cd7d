/*
 * Unit tests for frame composition and the save screen. Most build a test host, set scene,
 * dialogue, curtain, translation or screen state, and call compose_frame with a wait state (or
 * refresh_frame on a booted runtime). They then check pixels of the returned frame, the
 * text-layout blocks copied out of the dialogue export, and the click regions the screens keep.
 * Pure layout and pixel functions are checked against hand-worked rectangles or against the
 * step-by-step calls they must equal. The last test checks that refresh_frame compares frame bytes
 * and does not trust a stored hash alone.
 */
#include <gtest/gtest.h>

#include "arc/probing.h"
#include "fixtures/formats/area_writer.h"
#include "fixtures/text/font_builder.h"
#include "runtime/frame_layout.h"
#include "runtime/frame_pixels.h"
#include "screen_test_support.h"
#include "support/runtime_test_access.h"

namespace quorel {
namespace {

using testing::drawing_host;
using testing::solid_surface;
using testing::TestGame;
using testing::text_piece;

// Copies out the blocks the last composition exported; the size and sequence arguments are
// ignored, and if inspect never calls back the result stays empty.
std::vector<TextLayoutBlock> exported(RuntimeHost& h) {
  std::vector<TextLayoutBlock> out;
  h.dialogue.layout_export.inspect([&](const std::vector<TextLayoutBlock>& blocks, std::uint32_t,
                                       std::uint32_t, std::uint64_t) { out = blocks; });
  return out;
}

// Block ids in export order, used to assert which blocks exist and in what order.
std::vector<std::string> block_ids(RuntimeHost& h) {
  std::vector<std::string> ids;
  for (const TextLayoutBlock& b : exported(h)) ids.push_back(b.block_id);
  return ids;
}

// Returns the first block with a matching id, or nullptr; the pointer points into the given
// vector, so callers keep that vector (or a full-expression temporary) alive while using it.
const TextLayoutBlock* block(const std::vector<TextLayoutBlock>& blocks, std::string_view id) {
  for (const TextLayoutBlock& b : blocks) {
    if (b.block_id == id) return &b;
  }
  return nullptr;
}

// Builds a select wait whose choice ids run 1, 2, 3 and so on in label order, so the first label
// is choice 1.
WaitState menu(std::int32_t group, std::vector<std::string> labels) {
  WaitState::WaitSelect s;
  s.group_id = group;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    s.choices.push_back({static_cast<std::int32_t>(i + 1), labels[i]});
  }
  return s;
}

// The back buffer is filled with alpha 0, yet every fourth byte of the frame must be 255 and the
// colour channels unchanged, while the layer itself keeps its alpha 0.
TEST(Compose, TheFrameIsOpaqueAndTheLayersStayAsTheyWere) {
  TestGame g;
  auto h = g.host();
  h->scene.layers.back_buffer() = solid_surface(800, 600, {10, 20, 30, 0});
  const Surface frame = h->compose_frame(WaitState::Running{});
  ASSERT_EQ(frame.pixels.size(), 800u * 600u * 4u);
  for (std::size_t i = 3; i < frame.pixels.size(); i += 4) ASSERT_EQ(frame.pixels[i], 255) << i;
  EXPECT_EQ(frame.pixel(0, 0), rgba(10, 20, 30, 255));
  EXPECT_EQ(h->scene.layers.back_buffer().pixel(0, 0), rgba(10, 20, 30, 0));
}

// A plain opaque background so blended band pixels can be predicted with blend_pixel.
constexpr Rgba kGrey = {100, 100, 100, 255};

TEST(Compose, DialogueBlockAndTextLayer) {
  TestGame g;
  auto h = drawing_host(g);
  h->scene.layers.back_buffer() = solid_surface(800, 600, kGrey);
  h->show_text(text_piece("Hello"));
  const Surface frame = h->compose_frame(WaitState::WaitKey{});
  const auto blocks = exported(*h);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].block_id, "dialogue-0");
  EXPECT_EQ(blocks[0].role, TextBlockRole::Dialogue);
  EXPECT_EQ(blocks[0].text, "Hello");
  // The window band under the text layer, then the glyphs.
  const std::uint32_t grey = colour_word(kGrey);
  // (5, 590) lies in the window band, so it is grey blended with the band colour; (5, 400) is
  // above the band and stays grey, and (52, 452) is a white glyph pixel.
  EXPECT_EQ(frame.pixel(5, 590), blend_pixel(grey, rgba(0, 0, 0, 111), BlendMode::Normal));
  EXPECT_EQ(frame.pixel(5, 400), grey);
  EXPECT_EQ(frame.pixel(52, 452), rgba(255, 255, 255, 255));
}

TEST(Compose, CurtainHidesTheExportFromAlmostOpaque) {
  // Alpha 239 keeps the export and 240 hides it, pinning the threshold between the two values.
  for (const std::uint8_t alpha : {std::uint8_t{239}, std::uint8_t{240}}) {
    TestGame g;
    auto h = drawing_host(g);
    h->show_text(text_piece("Hello"));
    RuntimeTestAccess::curtain(h->scene.curtain).edit().screen_curtain_alpha = alpha;
    RuntimeTestAccess::curtain(h->scene.curtain).edit().screen_curtain_color = rgba(255, 0, 0, 255);
    const Surface frame = h->compose_frame(WaitState::WaitKey{});
    EXPECT_EQ(exported(*h).empty(), alpha >= 240) << int(alpha);
    // A red curtain at this alpha over the black default background leaves the red channel equal
    // to alpha, e.g. 239 gives rgba(239, 0, 0, 255).
    EXPECT_EQ(frame.pixel(400, 100), rgba(alpha, 0, 0, 255));  // red over black
  }
}

TEST(Compose, AHiddenTextLayerShowsNoDialogue) {
  TestGame g;
  auto h = drawing_host(g);
  h->scene.layers.back_buffer() = solid_surface(800, 600, kGrey);
  h->show_text(text_piece("Hello"));
  // The test treats sprite 1 as the text layer: hiding it must drop the glyphs, the window band
  // and the export together.
  h->set_sprite_visible(1, false);
  const Surface frame = h->compose_frame(WaitState::WaitKey{});
  EXPECT_TRUE(exported(*h).empty());
  EXPECT_EQ(frame.pixel(52, 452), colour_word(kGrey));
  EXPECT_EQ(frame.pixel(5, 590), colour_word(kGrey));  // no window band either
}

TEST(Compose, AHiddenWindowKeepsCurtainAndScreens) {
  TestGame g;
  auto h = drawing_host(g);
  h->show_text(text_piece("Hello"));
  h->screens.set_window_hidden(true);
  // With the window hidden, a select wait yields no export and no choice regions, and the glyph
  // position stays opaque black.
  Surface frame = h->compose_frame(menu(1, {"a", "b"}));
  EXPECT_TRUE(exported(*h).empty());
  EXPECT_TRUE(h->screens.choice_regions.empty());
  EXPECT_EQ(frame.pixel(52, 452), kOpaqueBlack);
  // The hidden window must not suppress the curtain or system screens: a full blue curtain still
  // covers the frame and the Load screen still builds its regions.
  RuntimeTestAccess::curtain(h->scene.curtain).edit().screen_curtain_alpha = 255;
  RuntimeTestAccess::curtain(h->scene.curtain).edit().screen_curtain_color = rgba(0, 0, 255, 255);
  frame = h->compose_frame(WaitState::WaitKey{});
  EXPECT_EQ(frame.pixel(400, 300), rgba(0, 0, 255, 255));
  h->screens.show_screen(SystemScreen::Load);
  frame = h->compose_frame(WaitState::WaitKey{});
  EXPECT_FALSE(h->screens.system_regions.empty());
}

TEST(Compose, ScaledTextIsLaidOutAgainWithItsSpeaker) {
  struct Case {
    float scale;
    bool overlay;
  };
  // Scales 1.0 and 1.005 keep a single dialogue block; 1.2 and 0.8 lay the text out again and
  // split the name between the escaped delimiters into its own speaker block.
  for (const Case c :
       {Case{1.0f, false}, Case{1.005f, false}, Case{1.2f, true}, Case{0.8f, true}}) {
    TestGame g;
    auto h = drawing_host(g);
    // Clearing the fallback fonts makes the layout use whatever fonts drawing_host set up.
    h->translation.edit().text_context.fallback_font_files = {};
    h->dialogue.set_text_scale(c.scale);
    h->show_text(
        text_piece("\xE3\x80\x90"
                   "Alice"
                   "\xE3\x80\x91"
                   "Hello"));
    h->compose_frame(WaitState::WaitKey{});
    const auto ids = block_ids(*h);
    if (c.overlay) {
      EXPECT_NE(std::find(ids.begin(), ids.end(), "speaker-0"), ids.end()) << c.scale;
      const auto blocks = exported(*h);
      const TextLayoutBlock* speaker = block(blocks, "speaker-0");
      const TextLayoutBlock* dialogue = block(blocks, "dialogue-0");
      ASSERT_TRUE(speaker && dialogue) << c.scale;
      EXPECT_EQ(speaker->text, "Alice");
      EXPECT_EQ(dialogue->text, "Hello");
    } else {
      EXPECT_EQ(ids, std::vector<std::string>{"dialogue-0"}) << c.scale;
    }
  }
}

TEST(Compose, OverlayWindowBox) {
  struct Case {
    std::string name;
    std::int32_t l, t, r, b;
    std::optional<Rect> bounds;
    float scale;
    Rect box;
  };
  // Worked boxes: the usable box spans 760-40=720 by 580-440=140; in grown top the height becomes
  // 580-400=180; in lower text the right edge 100+676=776 and bottom 450+134=584 equal the
  // no-bounds band's 24+752 and 400+184.
  const Case cases[] = {
      // The script's box as it is.
      {"usable box", 40, 440, 760, 580, Rect{40, 440, 100, 30}, 1.2f, Rect{40, 440, 720, 140}},
      // Text drawn just above the box pulls its top up.
      {"grown top", 40, 440, 760, 580, Rect{40, 400, 100, 30}, 1.2f, Rect{40, 400, 720, 180}},
      // Scaled up: at least 3.6 lines of the size.
      {"taller", 40, 440, 760, 480, Rect{40, 440, 100, 30}, 2.0f, Rect{40, 440, 720, 152}},
      // No usable box: around the drawn text in the lower half.
      {"lower text", 0, 0, 0, 0, Rect{100, 450, 200, 30}, 1.2f, Rect{100, 450, 676, 134}},
      // No usable box, text high up.
      {"upper text", 0, 0, 0, 0, Rect{100, 50, 200, 30}, 1.0f, Rect{100, 50, 676, 128}},
      // Nothing drawn: a band over the lower third.
      {"no bounds", 0, 0, 0, 0, std::nullopt, 1.0f, Rect{24, 400, 752, 184}},
  };
  for (const Case& c : cases) {
    DialoguePage p;
    p.font_size = 24.0f;
    p.box_left = c.l;
    p.box_top = c.t;
    p.box_right = c.r;
    p.box_bottom = c.b;
    p.text_bounds = c.bounds;
    EXPECT_EQ(overlay_window_box(p, c.scale, 800, 600), c.box) << c.name;
  }
}

TEST(Compose, TitleMenuButtonsAndTheirHotSpots) {
  TestGame g;
  auto h = drawing_host(g);
  WaitState title =
      WaitState::WaitSelect{kTitleMenuGroup, {{1, "New Game"}, {kTitleLoadChoice, "Load"}}};
  const Surface frame = h->compose_frame(title);
  ASSERT_EQ(h->screens.choice_regions.size(), 2u);
  // Two 200x38 buttons on one row at y 490, with an 18-pixel gap between 391 and 409.
  const Rect expected[] = {{191, 490, 200, 38}, {409, 490, 200, 38}};
  const std::int32_t ids[] = {1, kTitleLoadChoice};
  for (std::size_t i = 0; i < 2; ++i) {
    const HitRegion& r = h->screens.choice_regions[i];
    EXPECT_EQ(
        (Rect{r.x, r.y, static_cast<std::uint32_t>(r.width), static_cast<std::uint32_t>(r.height)}),
        expected[i]);
    EXPECT_EQ(r.priority, 100);
    // Picks at each button's centre (half of 200 and of 38) must return that button's choice id.
    const std::int32_t cx = expected[i].x + 100;
    const std::int32_t cy = expected[i].y + 19;
    const HitRegion* hit = pick_hit_region(h->screens.choice_regions, cx, cy);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(static_cast<std::int32_t>(hit->id), ids[i]);
  }
  EXPECT_EQ(block_ids(*h), (std::vector<std::string>{"choice-0", "choice-1"}));
  EXPECT_EQ(exported(*h)[1].text, "Load");
  EXPECT_EQ(exported(*h)[1].role, TextBlockRole::Choice);
  // The button fill is blended over black, then the outline colour over that fill at (192, 491),
  // one pixel inside the corner.
  const std::uint32_t fill = blend_pixel(kOpaqueBlack, rgba(20, 28, 48, 215), BlendMode::Normal);
  EXPECT_EQ(frame.pixel(192, 491), blend_pixel(fill, rgba(220, 232, 255, 240), BlendMode::Normal));
}

TEST(Compose, TitleAreasAreRegionsOfTheirChoices) {
  TestGame g;
  // Only the first entry yields a region; its width of 100 is 110 minus 10.
  const AreaEntry entries[] = {{0, 10, 20, 110, 60}, {0, 5, 5, 5, 50}, {0, 0, 0, 9, 9}};
  g.game.write_arc("data.arc", ArchiveLayout::QuorelFixed272Be,
                   {fixtures::plain_entry("title.area", fixtures::write_area(entries))});
  auto h = g.host();
  h->compose_frame(
      WaitState::WaitSelect{kTitleMenuGroup, {{1, "New Game"}, {kTitleLoadChoice, "Load"}}});
  // One area region (the second entry is empty, the third has no choice),
  // then the two buttons.
  ASSERT_EQ(h->screens.choice_regions.size(), 3u);
  EXPECT_EQ(h->screens.choice_regions[0].id, kAreaRegionIdBase);
  EXPECT_EQ(h->screens.choice_regions[0].name, "New Game");
  // Area regions get priority 50, below the buttons' 100, so a button wins where both overlap.
  EXPECT_EQ(h->screens.choice_regions[0].priority, 50);
  EXPECT_EQ(h->screens.choice_regions[0].width, 100);
}

TEST(Compose, AColumnOfChoicesFollowsThePointer) {
  TestGame g;
  auto h = g.host();
  // Centred column: three 38-pixel buttons with 10-pixel gaps take 134 pixels, and (600-134)/2
  // gives the first y of 233, then steps of 48; x 160 plus width 480 leaves 160 on each side of
  // 800.
  EXPECT_EQ(choice_button_rects(1, 3, 800, 600),
            (std::vector<Rect>{{160, 233, 480, 38}, {160, 281, 480, 38}, {160, 329, 480, 38}}));
  // y 290 falls in the second button (281 to 319), so that one takes the hover fill while the
  // first button at y 250 keeps the normal fill.
  h->pointer.pointer_x = 300;
  h->pointer.pointer_y = 290;
  const Surface frame = h->compose_frame(menu(1, {"a", "b", "c"}));
  EXPECT_EQ(frame.pixel(300, 250),
            blend_pixel(kOpaqueBlack, rgba(20, 28, 48, 215), BlendMode::Normal));
  EXPECT_EQ(frame.pixel(300, 300),
            blend_pixel(kOpaqueBlack, rgba(48, 86, 148, 225), BlendMode::Normal));
}

TEST(Compose, TranslatedDialogueAndChoiceLabels) {
  TestGame g;
  auto h = drawing_host(g);
  h->translation.edit().text_context.fallback_font_files = {
      g.game.write("fonts/f.ttf", fixtures::build_fixture_font(fixtures::standard_fixture_spec()))};
  // The overlay maps the dialogue text and one choice label; "No" has no entry and must pass
  // through untranslated.
  ASSERT_TRUE(h->translation.edit().load_overlay(
      as_bytes(R"({"dialogue":{"Hello":"Bonjour"},"strings":{"Yes":"Oui"}})")));
  h->translation.edit().show = true;
  h->show_text(text_piece("Hello"));
  h->compose_frame(menu(3, {"Yes", "No"}));
  const auto blocks = exported(*h);
  ASSERT_NE(block(blocks, "dialogue-0"), nullptr);
  EXPECT_EQ(block(blocks, "dialogue-0")->text, "Bonjour");
  ASSERT_NE(block(blocks, "choice-0"), nullptr);
  EXPECT_EQ(block(blocks, "choice-0")->text, "Oui");
  EXPECT_EQ(block(blocks, "choice-1")->text, "No");
  // Turning show off must bring back the source text on the next composition, not a cached
  // translation.
  h->translation.edit().show = false;
  h->compose_frame(menu(3, {"Yes", "No"}));
  EXPECT_EQ(block(exported(*h), "dialogue-0")->text, "Hello");
  EXPECT_EQ(block(exported(*h), "choice-0")->text, "Yes");
}

TEST(Compose, ShakeMovesPictureAndBoxes) {
  TestGame g;
  auto h = drawing_host(g);
  h->scene.layers.back_buffer() = solid_surface(800, 600, kGrey);
  h->show_text(text_piece("Hello"));
  h->compose_frame(WaitState::WaitKey{});
  const float x = exported(*h)[0].clusters[0].x;
  // The test expects the glyph clusters to move right by 3 with the picture, and the bottom-left
  // pixel, uncovered after the shift, to be opaque black.
  h->scene.shake.edit() = ShakeState{4, 4, 50, 300, 0, 3, -2, true};
  const Surface frame = h->compose_frame(WaitState::WaitKey{});
  EXPECT_EQ(exported(*h)[0].clusters[0].x, x + 3);
  EXPECT_EQ(frame.pixel(0, 599), kOpaqueBlack);  // uncovered edge
}

TEST(Compose, BacklogPanelHidesTheExport) {
  TestGame g;
  auto h = drawing_host(g);
  h->show_text(text_piece("Hello"));
  // An open backlog hides the dialogue export while drawing its own panel and lines.
  h->screens.set_backlog_open(true);
  const Surface frame = h->compose_frame(WaitState::WaitKey{});
  EXPECT_TRUE(exported(*h).empty());
  EXPECT_EQ(frame.pixel(25, 25),
            blend_pixel(kOpaqueBlack, rgba(8, 12, 22, 220), BlendMode::Normal));
  EXPECT_EQ(frame.pixel(40, 40), rgba(235, 240, 255, 255));  // the first line's first glyph
}

TEST(SaveScreen, LayoutAt800x600) {
  const SaveScreenLayout s = save_screen_layout(800, 600);
  EXPECT_FALSE(s.compact);
  EXPECT_EQ(s.panel, (Rect{48, 40, 704, 520}));
  EXPECT_EQ(s.save_mode, (Rect{66, 48, 104, 32}));
  EXPECT_EQ(s.load_mode, (Rect{180, 48, 104, 32}));
  EXPECT_EQ(s.slots[0], (Rect{66, 92, 327, 73}));
  // Slots stack 83 apart: 73 pixels of height plus a 10-pixel gap; slot 5 begins the second column
  // at 407, 14 pixels right of the first column's right edge 66+327=393.
  EXPECT_EQ(s.slots[1].y, 92 + 83);
  EXPECT_EQ(s.slots[5], (Rect{407, 92, 327, 73}));
  EXPECT_EQ(s.previous, (Rect{66, 516, 88, 34}));
  EXPECT_EQ(s.next, (Rect{256, 516, 88, 34}));
  EXPECT_EQ(s.close, (Rect{622, 516, 112, 34}));
  // A width of 500 or a height of 419 switches to the compact layout, but 520x420 does not.
  EXPECT_TRUE(save_screen_layout(500, 600).compact);
  EXPECT_TRUE(save_screen_layout(800, 419).compact);
  EXPECT_FALSE(save_screen_layout(520, 420).compact);
}

TEST(SaveScreen, RegionsPagesAndLabels) {
  struct Case {
    std::uint32_t page;
    std::int32_t first_slot;
    bool previous_enabled;
    bool next_enabled;
  };
  const Case cases[] = {
      {0, 1, false, true}, {4, 41, true, true}, {9, 91, true, false}, {12, 91, true, false}};
  for (const Case& c : cases) {
    TestGame g;
    auto h = drawing_host(g);
    h->screens.show_screen(SystemScreen::Load);
    RuntimeTestAccess::set_save_page(h->screens, c.page);
    const Surface frame = h->compose_frame(WaitState::WaitKey{});
    std::vector<std::int32_t> ids;
    for (const HitRegion& r : h->screens.system_regions)
      ids.push_back(static_cast<std::int32_t>(r.id));
    // Expected region order: the two mode tabs, ten slots, then previous, next and close.
    std::vector<std::int32_t> expected = {kSaveModeRegion, kLoadModeRegion};
    for (std::int32_t i = 0; i < 10; ++i) expected.push_back(c.first_slot + i);
    expected.insert(expected.end(), {kPreviousPageRegion, kNextPageRegion, kCloseRegion});
    EXPECT_EQ(ids, expected) << c.page;
    // Slot numbers below 10 are zero-padded, e.g. "Slot 01  [Empty]".
    EXPECT_EQ(h->screens.system_regions[2].name, "Slot " +
                                                     std::string(c.first_slot < 10 ? "0" : "") +
                                                     std::to_string(c.first_slot) + "  [Empty]");
    // The enabled Next button is outlined brighter than a disabled one.
    const auto blue = [&](std::uint32_t x, std::uint32_t y) {
      // Takes the byte at bits 16 to 23, which the test reads as blue.
      return (frame.pixel(x, y) >> 16) & 0xFF;
    };
    EXPECT_EQ(blue(256, 516) > 150, c.next_enabled) << c.page;
    EXPECT_EQ(blue(66, 516) > 150, c.previous_enabled) << c.page;
    EXPECT_TRUE(exported(*h).empty());
  }
}

TEST(SaveScreen, CompactScreenFitsASmallCanvas) {
  TestGame g;
  // The display size comes from the game's ini file, so the compact screen is reached through a
  // normal boot.
  g.game.write_text("quorel.ini", "[display]\nwidth=480\nheight=360\n");
  auto rt = g.open();
  testing::use_fixture_font(*rt);
  ASSERT_TRUE(rt->boot());
  rt->host->screens.show_screen(SystemScreen::Save);
  rt->host->screens.show_status("Saved to Slot 01");
  rt->refresh_frame();
  const SaveScreenLayout s = save_screen_layout(480, 360);
  ASSERT_TRUE(s.compact);
  EXPECT_EQ(s.panel, (Rect{34, 25, 412, 310}));
  EXPECT_EQ(s.load_mode, (Rect{120, 29, 70, 24}));
  EXPECT_EQ(s.slots[0], (Rect{44, 61, 192, 41}));
  EXPECT_EQ(s.next, (Rect{152, 303, 56, 26}));
  EXPECT_EQ(s.close, (Rect{364, 303, 72, 26}));
  // 15 regions: two mode tabs, ten slots and three buttons, the same set as the full-size screen.
  EXPECT_EQ(rt->host->screens.system_regions.size(), 15u);
  EXPECT_EQ(rt->frame().width, 480u);
}

TEST(Compose, FusedCopiesGiveTheBytesOfTheirSteps) {
  // Pixels of every alpha, odd widths (no whole vector per row), a picture
  // with a trailing partial word.
  for (const auto& [w, h] : {std::pair{37u, 5u}, std::pair{64u, 3u}, std::pair{1u, 1u}}) {
    Surface src(w, h);
    // A fixed linear congruential seed makes the pixel bytes the same on every run; every third
    // pixel is then made opaque.
    std::uint32_t seed = 12345;
    for (std::uint8_t& b : src.pixels) {
      seed = seed * 1103515245u + 12345u;
      b = static_cast<std::uint8_t>(seed >> 16);
    }
    for (std::size_t i = 0; i < src.pixels.size(); i += 12) src.pixels[i + 3] = 255;
    // The third pass is opaque but for one pixel: the opaque groups' own path.
    for (const int pass : {0, 1, 2}) {
      const bool partial = pass == 1;
      // Pass 1 appends a byte so the buffer ends in a partial word; pass 2 removes it, makes every
      // pixel opaque and sets byte 23, the alpha of pixel 5, to 90, a change skipped on the 1x1
      // picture.
      if (partial) src.pixels.push_back(7);
      if (pass == 2) {
        src.pixels.pop_back();
        for (std::size_t i = 3; i < src.pixels.size(); i += 4) src.pixels[i] = 255;
        if (src.pixels.size() > 23) src.pixels[23] = 90;
      }
      Surface expect = src;
      force_opaque(expect);
      // The 2x2 destination checks that copy_opaque takes its size from the source rather than
      // keeping its own.
      Surface got(2, 2);
      copy_opaque(got, src);
      EXPECT_EQ(got.pixels, expect.pixels) << w;
      for (const std::uint32_t colour : {0x80102030u, 0xFF0000FFu, 0x01FFFFFFu, 0x00FFFFFFu}) {
        for (const bool opaque : {false, true}) {
          Surface steps = src;
          fill_rect(steps, Rect{0, 0, w, h}, colour, BlendMode::Normal);
          if (opaque) force_opaque(steps);
          Surface fused;
          // The fused copy must equal fill_rect over the whole picture followed, when opaque is
          // set, by force_opaque, for every tested colour and width.
          copy_under_fill(fused, src, colour, opaque);
          EXPECT_EQ(fused.pixels, steps.pixels) << w << " " << std::hex << colour << opaque;
          EXPECT_EQ(fused.width, w);
        }
      }
    }
  }
}

TEST(Compose, VisibleBoundsAndTheirBlit) {
  Surface layer(40, 30);
  EXPECT_EQ(visible_bounds(layer), std::nullopt);
  layer.set_pixel(7, 3, rgba(255, 0, 0, 1));
  layer.set_pixel(2, 20, rgba(0, 255, 0, 128));
  layer.set_pixel(39, 12, rgba(0, 0, 255, 255));
  layer.set_pixel(20, 29, rgba(9, 9, 9, 0));  // clear: not visible whatever its colour
  // Bounds span x 2 to 39 and y 3 to 20, giving width 38 and height 18; the clear pixel at y 29
  // would otherwise have stretched the height to 27.
  EXPECT_EQ(visible_bounds(layer), (Rect{2, 3, 38, 18}));
  Surface odd(3, 1);
  odd.set_pixel(2, 0, rgba(1, 1, 1, 1));
  EXPECT_EQ(visible_bounds(odd), (Rect{2, 0, 1, 1}));
  // The bounded blit gives exactly the pixels of the whole one.
  for (const std::uint8_t opacity : {std::uint8_t{255}, std::uint8_t{100}}) {
    Surface whole = solid_surface(40, 30, {50, 60, 70, 255});
    Surface bounded = whole;
    BlitParams params;
    params.opacity = opacity;
    blit_scaled(whole, layer, params);
    // Blitting only the visible bounds must match the full scaled blit at full and partial
    // opacity.
    blit_visible(bounded, layer, opacity);
    EXPECT_EQ(bounded, whole) << int(opacity);
  }
}

TEST(Frame, AMatchingHashAloneDoesNotKeepAChangedFrame) {
  TestGame g;
  auto rt = g.open();
  ASSERT_TRUE(rt->boot());
  const std::uint64_t generation = rt->frame_generation();
  // Pretend the kept frame's hash equals the next frame's.
  rt->host->scene.layers.back_buffer().set_pixel(1, 1, rgba(255, 255, 255, 255));
  const Surface next = rt->host->compose_frame(rt->vm.state.wait_state);
  // Stores the hash of the next frame as if the kept frame already had it, so only a byte
  // comparison can reveal the change.
  RuntimeTestAccess::set_frame_hash(*rt, fnv1a64_words(ByteView(next.pixels.data(), next.pixels.size())));
  rt->refresh_frame();
  EXPECT_EQ(rt->frame_generation(), generation + 1);
  EXPECT_EQ(rt->frame().pixel(1, 1), rgba(255, 255, 255, 255));
  // The checksum must be recomputed from the new frame bytes, not left as the planted hash.
  EXPECT_EQ(rt->frame_checksum(), fnv1a64_words(ByteView(rt->frame().pixels.data(), rt->frame().pixels.size())));
  // Equal bytes keep the generation, and nothing is left to draw.
  rt->refresh_frame();
  EXPECT_EQ(rt->frame_generation(), generation + 1);
  EXPECT_EQ(rt->pending_frame_change(), FrameChange::None);
}

}  // namespace
}  // namespace quorel
