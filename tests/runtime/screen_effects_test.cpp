/*
 * Exercises the host's screen effects: curtain, fade sprites, transitions, rule masks, screen
 * capture, portraits, shake, cursor animation, the movie clock and reset. Each test builds a fresh
 * TestGame, takes a host from it, issues commands, then calls advance_effects(ms, skipping) to
 * move time on and checks the scene state. Most effects here step once per 16 ms advance.
 * Skipping, set through scene.skip_active or the second argument of advance_effects, makes them
 * end at once.
 */
#include <gtest/gtest.h>

#include "screen_test_support.h"
#include "support/runtime_test_access.h"

namespace quorel {
namespace {

using testing::drawing_host;
using testing::missing_list;
using testing::solid_png;
using testing::solid_surface;
using testing::TestGame;
using testing::text_piece;

// Packs the colour and the speed into the first two of the command's six integer arguments and
// leaves the rest zero.
ScreenCommand curtain_on(std::int32_t rgb, std::int32_t speed) {
  return ScreenCommand{ScreenCommand::Kind::CurtainOn, {rgb, speed, 0, 0, 0, 0}};
}
// Only the speed is used, so it goes in the first argument slot.
ScreenCommand curtain_off(std::int32_t speed) {
  return ScreenCommand{ScreenCommand::Kind::CurtainOff, {speed, 0, 0, 0, 0, 0}};
}

// A speed of 0 or 255 shows the curtain fully at once, and skipping does the same. Any other speed
// adds itself per 16 ms step and is capped at 255, so 100 gives 100, 200, 255. The colour 0x102030
// splits into r 0x10, g 0x20 and b 0x30, and alpha is always 255.
TEST(Curtain, RisesAtItsSpeed) {
  struct Case {
    std::int32_t speed;
    bool skipping;
    std::vector<std::uint8_t> alphas;  // after the command, then after each sub-step
  };
  const Case cases[] = {
      {0, false, {255}},
      {255, false, {255}},
      {5, false, {16, 32, 48}},  // speeds below 16 move by 16
      {100, false, {100, 200, 255}},
      {100, true, {255}},
  };
  for (const Case& c : cases) {
    TestGame g;
    auto h = g.host();
    h->scene.skip_active = c.skipping;
    h->screen_command(curtain_on(0x102030, c.speed));
    EXPECT_TRUE(h->screen_curtain_visible());
    EXPECT_EQ(h->scene.curtain.get().screen_curtain_color, rgba(0x10, 0x20, 0x30, 255));
    EXPECT_EQ(h->stats.fades_started, 1u);
    for (std::size_t i = 0; i < c.alphas.size(); ++i) {
      // The alpha is checked before each advance, so the first listed value is the state right
      // after the command.
      EXPECT_EQ(h->scene.curtain.get().screen_curtain_alpha, c.alphas[i])
          << c.speed << " step " << i;
      h->advance_effects(16, false);
    }
  }
}

// Lowering clears the visible flag at once while the alpha falls by the speed each step, so 255
// becomes 235. The second half shows that lowering the curtain also stops a running fade.
TEST(Curtain, LowersAndStopsAFade) {
  TestGame g;
  auto h = g.host();
  h->screen_command(curtain_on(0, 0));
  h->screen_command(curtain_off(20));
  EXPECT_FALSE(h->screen_curtain_visible());
  EXPECT_EQ(h->scene.curtain.get().screen_curtain_alpha, 255);
  h->advance_effects(16, false);
  EXPECT_EQ(h->scene.curtain.get().screen_curtain_alpha, 235);
  h->advance_effects(16, true);  // skipping: at once
  EXPECT_EQ(h->scene.curtain.get().screen_curtain_alpha, 0);

  // An alpha of 200 in the back buffer lets the test see the fade change the captured surface and
  // then restore it.
  h->scene.layers.back_buffer() = solid_surface(800, 600, {9, 9, 9, 200});
  h->start_fade(16, 0);
  h->advance_effects(16, false);
  ASSERT_TRUE(h->scene.fade_sprite.get() && h->scene.fade_sprite.get()->active);
  EXPECT_NE(h->scene.fade_sprite.get()->surface.pixel(0, 0) >> 24, 200u);
  // Even a speed of 0 deactivates the fade sprite and puts back the alpha of its captured picture.
  h->screen_command(curtain_off(0));
  EXPECT_FALSE(h->scene.fade_sprite.get()->active);
  EXPECT_EQ(h->scene.fade_sprite.get()->surface.pixel(0, 0) >> 24, 200u);  // its alpha is back
}

// The step size is limited: 100 and INT32_MIN both become 64 and -3 becomes 4, while 5 and 10 are
// kept. Vague is 32 when a rule mask is pending and 16 otherwise. start_fade always makes a hard
// fade-in and uses up the pending mask.
TEST(Fades, StepAndVague) {
  struct Case {
    std::int32_t step;
    bool mask;
    std::uint16_t used_step;
    std::uint16_t vague;
  };
  const Case cases[] = {{-3, false, 4, 16},
                        {100, false, 64, 16},
                        {10, true, 10, 32},
                        {INT32_MIN, false, 64, 16},
                        {5, false, 5, 16}};
  for (const Case& c : cases) {
    TestGame g;
    auto h = g.host();
    // A full-canvas mask holds one byte per pixel, 800 × 600.
    if (c.mask) h->scene.pending_rule_mask = Bytes(800 * 600, 7);
    h->start_fade(c.step, 3);
    ASSERT_TRUE(h->scene.fade_sprite.get()) << c.step;
    EXPECT_EQ(h->scene.fade_sprite.get()->step_size, c.used_step) << c.step;
    EXPECT_EQ(h->scene.fade_sprite.get()->vague, c.vague) << c.step;
    EXPECT_TRUE(h->scene.fade_sprite.get()->fade_in && h->scene.fade_sprite.get()->hard);
    EXPECT_EQ(h->scene.fade_sprite.get()->mask.has_value(), c.mask);
    EXPECT_FALSE(h->scene.pending_rule_mask);
  }
}

// When the mask is not canvas-sized, no fade sprite is made, one warning with the capture prefix
// is logged, and the mask is still cleared so the next fade does not reuse it.
TEST(Fades, AMaskOfTheWrongSizeIsLoggedAndUsedUp) {
  TestGame g;
  auto h = g.host();
  h->scene.pending_rule_mask = Bytes(10, 0);
  h->start_fade(16, 0);
  EXPECT_FALSE(h->scene.fade_sprite.get());
  EXPECT_FALSE(h->scene.pending_rule_mask);
  ASSERT_EQ(h->stats.warnings.size(), 1u);
  EXPECT_TRUE(h->stats.warnings.front().starts_with("FadeSprite::capture failed: "));
}

TEST(Fades, RunToTheirEndAndGiveBackTheAlpha) {
  TestGame g;
  auto h = g.host();
  h->start_fade(64, 0);
  int steps = 0;
  // The cap of 100 steps keeps the loop from spinning forever if the fade never ends.
  while (h->scene.fade_sprite.get()->active && steps < 100) {
    h->advance_effects(16, false);
    ++steps;
  }
  EXPECT_EQ(steps, 5);  // 64 a step up to 16 + 256
  // When the fade ends, the captured surface is fully opaque again.
  EXPECT_EQ(h->scene.fade_sprite.get()->surface.pixel(0, 0) >> 24, 255u);
}

// Run with and without skipping. The new image ends up in the back buffer and the shown text page
// is dropped. Only without skipping does a fade sprite stay, and it holds the previous picture,
// which is black.
TEST(Transitions, FadeShowsWorkBufferAOverTheOldPicture) {
  for (const bool skipping : {false, true}) {
    TestGame g;
    g.game.write("Image/new.png", solid_png(800, 600, {0, 200, 0, 255}));
    auto h = drawing_host(g);
    h->show_text(text_piece("A", 0, 10, 10));
    h->layer_command(LayerCommand{LayerCommand::LoadImage{-1, "new"}});
    h->scene.skip_active = skipping;
    h->transition_command(TransitionCommand{TransitionCommand::Fade{4}});
    EXPECT_EQ(h->scene.layers.back_buffer().pixel(400, 300), rgba(0, 200, 0, 255));
    EXPECT_FALSE(h->dialogue.active_page.get());
    EXPECT_EQ(h->scene.fade_sprite.get().has_value(), !skipping);
    if (!skipping) {
      EXPECT_EQ(h->scene.fade_sprite.get()->step_size, 16);  // speeds below 16 fade at 16
      EXPECT_EQ(h->scene.fade_sprite.get()->surface.pixel(400, 300),
                kOpaqueBlack);  // the old picture
    }
  }
}

// Only the 50 × 50 area at (100, 100) is copied, so (120, 120) is green and (90, 120), just left
// of it, stays black. The last argument, 30, becomes the step size.
TEST(Transitions, FadeRectCopiesOnlyItsRectangle) {
  TestGame g;
  g.game.write("Image/new.png", solid_png(800, 600, {0, 200, 0, 255}));
  auto h = g.host();
  h->layer_command(LayerCommand{LayerCommand::LoadImage{-1, "new"}});
  h->transition_command(TransitionCommand{TransitionCommand::FadeRect{100, 100, 50, 50, 1, 30}});
  EXPECT_EQ(h->scene.layers.back_buffer().pixel(120, 120), rgba(0, 200, 0, 255));
  EXPECT_EQ(h->scene.layers.back_buffer().pixel(90, 120), kOpaqueBlack);
  ASSERT_TRUE(h->scene.fade_sprite.get());
  EXPECT_TRUE(h->scene.fade_sprite.get()->fade_in);
  EXPECT_EQ(h->scene.fade_sprite.get()->step_size, 30);
}

// Ids are padded to two digits, so 7 gives 07.bin while 123 is kept as it is, and a negative id
// uses 00.bin. A missing file is reported as "Data:" plus the name, and after the file is written
// a new host loads it as a pending mask.
TEST(Transitions, RuleMaskFileNames) {
  struct Case {
    std::int32_t id;
    std::string file;
  };
  const Case cases[] = {{7, "07.bin"}, {123, "123.bin"}, {-5, "00.bin"}};
  for (const Case& c : cases) {
    TestGame g;
    auto missing = g.host();
    missing->transition_command(TransitionCommand{TransitionCommand::SetMask{c.id}});
    EXPECT_EQ(missing_list(missing->files.assets), std::vector<std::string>{"Data:" + c.file});
    // The file is written after the first host runs, so the second host from the same game finds
    // it.
    g.game.write("Data/" + c.file, Bytes(800 * 600, 9));
    auto h = g.host();
    h->transition_command(TransitionCommand{TransitionCommand::SetMask{c.id}});
    ASSERT_TRUE(h->scene.pending_rule_mask) << c.file;
    EXPECT_EQ(h->scene.pending_rule_mask->size(), 800u * 600u);
  }
  // A file of any other length is no mask; the earlier one stays.
  TestGame g;
  g.game.write("Data/01.bin", Bytes(800 * 600, 1));
  g.game.write("Data/02.bin", Bytes(100, 2));
  auto h = g.host();
  h->transition_command(TransitionCommand{TransitionCommand::SetMask{1}});
  h->transition_command(TransitionCommand{TransitionCommand::SetMask{2}});
  ASSERT_TRUE(h->scene.pending_rule_mask);
  // A first byte of 1 shows the mask from 01.bin is still pending after the 100-byte file was
  // refused.
  EXPECT_EQ(h->scene.pending_rule_mask->front(), 1);
}

// Each back-buffer pixel stores its x in red and its y in green, both cut to 8 bits, with blue 7,
// so a captured pixel shows where it was sampled. A width of 0 or 2049 gives no capture.
TEST(Capture, SizesAndSampling) {
  TestGame g;
  auto h = g.host();
  Surface& back = h->scene.layers.back_buffer();
  for (std::uint32_t y = 0; y < 600; ++y) {
    for (std::uint32_t x = 0; x < 800; ++x) {
      back.set_pixel(x, y,
                     rgba(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255));
    }
  }
  EXPECT_EQ(h->capture_screen(0, 120), std::nullopt);
  EXPECT_EQ(h->capture_screen(2049, 10), std::nullopt);
  const auto shot = h->capture_screen(160, 120);
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->size(), 160u * 120u * 4u);
  // Pixel (3, 2) of the capture is (15, 10) of layer 0, stored B, G, R, A.
  const std::size_t at = (2 * 160 + 3) * 4;
  EXPECT_EQ((std::vector<std::uint8_t>(shot->begin() + at, shot->begin() + at + 4)),
            (std::vector<std::uint8_t>{7, 10, 15, 255}));
  // A capture larger than the layer samples its edge pixels, nothing beyond.
  const auto big = h->capture_screen(2048, 1200);
  ASSERT_TRUE(big);
  // The last pixel samples column 799. Its red byte, at offset +2 in B, G, R, A order, is 799 cut
  // to 8 bits, which is 31.
  EXPECT_EQ((*big)[(1199 * 2048 + 2047) * 4 + 2], static_cast<std::uint8_t>(799));
}

// chr012.png is missing, so the number before the extension is dropped and chr.png loads, while
// the missing name is still logged. The 100 × 200 picture goes onto an 800 × 600 canvas at x =
// (800 − 100) / 2 = 350 and y = 600 − 200 = 400. Loading does not show it.
TEST(Portrait, NamesWithoutTheirNumberAreTriedNext) {
  TestGame g;
  g.game.write("Image/chr.png", solid_png(100, 200, {200, 100, 50, 255}));
  auto h = g.host();
  h->portrait_command(PortraitCommand{PortraitCommand::Load{"chr012.png"}});
  ASSERT_TRUE(h->scene.portrait.get().char_loaded);
  EXPECT_EQ(missing_list(h->files.assets), std::vector<std::string>{"Layer:chr012.png"});
  // Centred and standing on the bottom edge of a canvas-size picture.
  EXPECT_EQ(h->scene.portrait.get().char_loaded->width, 800u);
  EXPECT_EQ(h->scene.portrait.get().char_loaded->pixel(350, 400), rgba(200, 100, 50, 255));
  EXPECT_EQ(h->scene.portrait.get().char_loaded->pixel(349, 400), 0u);
  EXPECT_EQ(h->scene.portrait.get().char_loaded->pixel(350, 399), 0u);
  EXPECT_FALSE(h->scene.portrait.shown());

  // A load that fails clears the portrait loaded before it. x123 has no '.', so no shorter name is
  // tried.
  h->portrait_command(PortraitCommand{PortraitCommand::Load{"none1.png"}});
  EXPECT_FALSE(h->scene.portrait.get().char_loaded);
  h->portrait_command(PortraitCommand{PortraitCommand::Load{"chr.png"}});
  h->portrait_command(PortraitCommand{PortraitCommand::Load{"x123"}});  // no '.', one name
  EXPECT_FALSE(h->scene.portrait.get().char_loaded);
}

// ShowNow does nothing until a portrait is loaded. FadeIn starts at 48 and adds 32 per step,
// capped at 255.
TEST(Portrait, ShowFadeAndHide) {
  TestGame g;
  g.game.write("Image/chr.png", solid_png(800, 600, {200, 100, 50, 255}));
  auto h = g.host();
  h->portrait_command(PortraitCommand{PortraitCommand::ShowNow{}});
  EXPECT_FALSE(h->scene.portrait.shown());  // nothing loaded yet
  h->portrait_command(PortraitCommand{PortraitCommand::Load{"chr.png"}});
  h->portrait_command(PortraitCommand{PortraitCommand::FadeIn{}});
  ASSERT_TRUE(h->scene.portrait.shown());
  EXPECT_EQ(h->scene.portrait.get().char_active_alpha, 48);
  h->advance_effects(16, false);
  EXPECT_EQ(h->scene.portrait.get().char_active_alpha, 80);
  for (int i = 0; i < 10; ++i) h->advance_effects(16, false);
  EXPECT_EQ(h->scene.portrait.get().char_active_alpha, 255);
  h->portrait_command(PortraitCommand{PortraitCommand::FadeOut{}});
  // Fading out takes 32 per step: 255 − 7 × 32 = 31. The next step stops at 0 and clears
  // visibility.
  for (int i = 0; i < 7; ++i) h->advance_effects(16, false);
  EXPECT_EQ(h->scene.portrait.get().char_active_alpha, 31);
  EXPECT_TRUE(h->scene.portrait.get().char_active_visible);
  h->advance_effects(16, false);
  EXPECT_EQ(h->scene.portrait.get().char_active_alpha, 0);
  EXPECT_FALSE(h->scene.portrait.get().char_active_visible);
  EXPECT_FALSE(h->scene.portrait.shown());

  // With skipping, FadeIn reaches 255 at once. HideNow hides the portrait and sets the target
  // alpha to 0.
  h->scene.skip_active = true;
  h->portrait_command(PortraitCommand{PortraitCommand::FadeIn{}});
  EXPECT_EQ(h->scene.portrait.get().char_active_alpha, 255);
  h->portrait_command(PortraitCommand{PortraitCommand::HideNow{}});
  EXPECT_FALSE(h->scene.portrait.shown());
  EXPECT_EQ(h->scene.portrait.get().char_active_target, 0);
}

// The expected offsets fit the amplitudes (10, −6) scaled by f = 1 − elapsed/300, rounded, with
// the sign flipping each 50 ms. At 30 ms this gives 9 and −5.4 → −5, and at 60 ms it gives −8 and
// 4.8 → 5. Past 300 ms the shake stops and its offsets go back to zero.
TEST(Effects, ShakeDiesAway) {
  TestGame g;
  auto h = g.host();
  h->scene.shake.edit() = ShakeState{10, -6, 50, 300, 0, 0, 0, true};
  h->advance_effects(30, false);  // f = 0.9, first period: +
  EXPECT_EQ(std::make_pair(h->scene.shake.get()->offset_x, h->scene.shake.get()->offset_y),
            std::make_pair(9, -5));
  h->advance_effects(30, false);  // 60 ms: second period, f = 0.8
  EXPECT_EQ(std::make_pair(h->scene.shake.get()->offset_x, h->scene.shake.get()->offset_y),
            std::make_pair(-8, 5));
  h->advance_effects(300, false);
  EXPECT_FALSE(h->scene.shake.get()->active);
  EXPECT_EQ(std::make_pair(h->scene.shake.get()->offset_x, h->scene.shake.get()->offset_y),
            std::make_pair(0, 0));
}

// Frame delays under 16 ms count as 16. After 15 ms the cursor is still on frame 0. After 55 ms it
// moves on one frame and keeps at most 16 ms of leftover time, and the image serial goes up once.
TEST(Effects, CursorFramesAndTheMovieClock) {
  TestGame g;
  auto h = g.host();
  CursorImage frame;
  frame.width = frame.height = 1;
  frame.pixels = {0, 0, 0, 255};
  frame.delay_ms = 10;  // shorter than 16: shown for 16
  h->pointer.install_cursor(std::vector<CursorImage>{frame, frame, frame});
  const std::uint64_t serial = h->pointer.cursor_image_serial();
  h->advance_effects(15, false);
  EXPECT_EQ(h->pointer.cursor_frame_index(), 0u);
  h->advance_effects(40, false);  // 55 ms: one frame on, the rest kept up to 16
  EXPECT_EQ(h->pointer.cursor_frame_index(), 1u);
  EXPECT_EQ(h->pointer.cursor_frame_timer(), 16u);
  EXPECT_EQ(h->pointer.cursor_image_serial(), serial + 1);

  h->movie_command(MovieCommand{MovieCommand::Scene{2, 0}});
  // Setting the duration by hand makes the movie end exactly when 100 ms have passed, after 60 +
  // 40.
  h->movie.duration_ms = 100;
  h->advance_effects(60, false);
  EXPECT_TRUE(h->movie_playing());
  h->advance_effects(40, false);
  EXPECT_FALSE(h->movie_playing());
  h->movie_command(MovieCommand{MovieCommand::Scene{2, 0}});
  // Skipping ends the replayed scene at once and sets elapsed_ms to 100.
  h->advance_effects(1, true);  // skipping ends it at once
  EXPECT_FALSE(h->movie_playing());
  EXPECT_EQ(h->movie.elapsed_ms, 100u);
}

// State is changed in every subsystem before reset, then each part is checked to be fresh again.
// The dialogue serial and the images-loaded count survive, and the next frame is a whole redraw.
TEST(Reset, BackToAFreshGame) {
  TestGame g;
  g.game.write("Image/pic.png", solid_png(4, 4, {1, 2, 3, 255}));
  auto h = drawing_host(g);
  h->layer_command(LayerCommand{LayerCommand::LoadImage{0, "pic"}});
  h->show_text(text_piece("Hello"));
  h->screen_command(curtain_on(0xFF0000, 0));
  h->start_fade(16, 0);
  h->portrait_command(PortraitCommand{PortraitCommand::Load{"pic.png"}});
  h->portrait_command(PortraitCommand{PortraitCommand::ShowNow{}});
  h->anime.banks[1][2].active = true;
  h->movie_command(MovieCommand{MovieCommand::Scene{1, 1}});
  h->screens.set_window_hidden(true);
  h->screens.set_backlog_open(true);
  h->screens.show_screen(SystemScreen::Save);
  // Sets the save page through the test access helper so the test can check that reset sets it
  // back to 0.
  RuntimeTestAccess::set_save_page(h->screens, 4);
  h->screens.show_status("x");
  h->files.key_states[3] = true;
  const std::uint64_t serial = h->dialogue.dialogue_serial();

  h->reset();
  EXPECT_EQ(h->scene.layers.back_buffer().width, 800u);
  EXPECT_EQ(h->scene.layers.back_buffer().pixel(0, 0), kOpaqueBlack);
  EXPECT_EQ(h->scene.layers.layer(1), nullptr);
  EXPECT_FALSE(h->screen_curtain_visible());
  EXPECT_EQ(h->scene.curtain.get().screen_curtain_alpha, 0);
  EXPECT_FALSE(h->scene.fade_sprite.get());
  EXPECT_FALSE(h->scene.portrait.get().char_loaded || h->scene.portrait.shown() ||
               h->scene.portrait.get().char_active_visible);
  EXPECT_FALSE(h->anime.banks[1][2].active);
  EXPECT_EQ(h->movie, MovieState{});
  EXPECT_FALSE(h->dialogue.active_page.get() || h->dialogue.target.get().text_box_rect ||
               h->dialogue.target.get().active_text_layer);
  EXPECT_TRUE(h->dialogue.recent_lines().empty());
  EXPECT_FALSE(h->dialogue.shown_dialogue());
  EXPECT_FALSE(h->screens.view().window_hidden || h->screens.view().backlog_open);
  EXPECT_EQ(h->screens.view().system_screen, SystemScreen::Closed);
  EXPECT_EQ(h->screens.view().save_page, 0u);
  EXPECT_FALSE(h->screens.view().system_status);
  EXPECT_TRUE(h->files.key_states.empty());
  EXPECT_TRUE(h->scene.image_cache.empty());
  EXPECT_EQ(h->dialogue.dialogue_serial(), serial);  // kept
  EXPECT_EQ(h->stats.images_loaded, 1u);  // kept
  EXPECT_EQ(h->frame_change(WaitState{}), FrameChange::Whole);
}

}  // namespace
}  // namespace quorel
