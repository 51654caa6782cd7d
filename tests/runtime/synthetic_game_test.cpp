// Whole synthetic games: scripts drive text, pictures, curtains, menus,
// sounds and movies through the VM, and the composed frames, the text-layout
// export and the audio ring show the result.
#include <gtest/gtest.h>

#include "fixtures/formats/movie_tables.h"
#include "fixtures/runtime/frame_scenes.h"
#include "fixtures/text/font_builder.h"
#include "screen_test_support.h"
#include "support/runtime_test_access.h"

namespace quorel {
namespace {

using fixtures::MesAssembler;
using fixtures::scene_script;
using fixtures::SceneGame;
using testing::missing_list;
using testing::solid_bmp;
using testing::solid_png;
using testing::tone_wav;

// One tick is 1/60 s.
constexpr double kTick = 1.0 / 60.0;
// Syscall categories the scripts call. `kMovie` is used below with subcodes 0, 1 and 3.
constexpr std::int32_t kAudioMusic = 0x0F;
constexpr std::int32_t kAudioEffect = 0x10;
constexpr std::int32_t kAudioVoice = 0x11;
constexpr std::int32_t kLayer = 0x13;
constexpr std::int32_t kScreen = 0x15;
constexpr std::int32_t kMovie = 0x18;
constexpr std::int32_t kWait = 0x1D;

// Copies the blocks and sequence out of the `inspect` callback so they outlive it.
struct Export {
  std::vector<TextLayoutBlock> blocks;
  std::uint64_t sequence = 0;
};

Export layout_of(Runtime& rt) {
  Export e;
  // The two middle `uint32` arguments are ignored.
  rt.host->dialogue.layout_export.inspect([&](const std::vector<TextLayoutBlock>& blocks,
                                              std::uint32_t, std::uint32_t,
                                              std::uint64_t sequence) {
    e.blocks = blocks;
    e.sequence = sequence;
  });
  return e;
}

MesAssembler& load_picture(MesAssembler& a, std::string_view name, std::int32_t layer) {
  // Operands are pushed before the syscall: layer first, then name.
  return a.push_int(layer).push_str(name).syscall(kLayer, 1);
}

MesAssembler& play_sound(MesAssembler& a, std::int32_t category, std::string_view name,
                         std::int32_t channel) {
  // Operands are pushed before the syscall: channel first, then name.
  return a.push_int(channel).push_str(name).syscall(category, 1);
}

void tap(Runtime& rt) {
  // A press and release at (400, 300), the centre of the 800 x 600 frame, counts as one tap.
  rt.handle_pointer(PointerEvent{400.0f, 300.0f, 0.0f, PointerEvent::Kind::Press, 0});
  rt.handle_pointer(PointerEvent{400.0f, 300.0f, 0.0f, PointerEvent::Kind::Release, 0});
}

bool all_opaque(const Surface& s) {
  // Starts at byte 3 and steps by four, so only alpha bytes are checked.
  for (std::size_t i = 3; i < s.pixels.size(); i += 4) {
    if (s.pixels[i] != 255) return false;
  }
  return true;
}

TEST(SyntheticGame, DialogueLinesReachTheirLayerTheFrameAndTheExport) {
  SceneGame g(scene_script([](MesAssembler& a) {
    fixtures::window_setup(a, {});
    a.msg_id(1).ascii("Hello");
    fixtures::click_wait(a, true);
    a.msg_id(2).ascii("World");
    fixtures::click_wait(a, true);
  }));
  g.run_until_waiting();
  Runtime& rt = *g.rt;
  ASSERT_EQ(rt.vm.state.wait_state, WaitState(WaitState::WaitKey{}));
  // Drawn into layer 1, not into the back buffer.
  EXPECT_EQ(rt.host->scene.layers.layer(1)->pixel(52, 452), rgba(255, 255, 255, 255));
  EXPECT_EQ(rt.host->scene.layers.back_buffer().pixel(52, 452), kOpaqueBlack);
  EXPECT_EQ(rt.frame().pixel(52, 452), rgba(255, 255, 255, 255));
  ASSERT_TRUE(rt.host->dialogue.shown_dialogue());
  EXPECT_EQ(rt.host->dialogue.shown_dialogue()->text, "Hello");
  Export first = layout_of(rt);
  ASSERT_EQ(first.blocks.size(), 1u);
  EXPECT_EQ(first.blocks[0].block_id, "dialogue-0");
  EXPECT_EQ(role_name(first.blocks[0].role), "dialogue");
  EXPECT_EQ(first.blocks[0].text, "Hello");

  tap(rt);
  g.run_until_waiting();
  EXPECT_EQ(rt.host->dialogue.shown_dialogue()->text, "World");
  Export second = layout_of(rt);
  ASSERT_EQ(second.blocks.size(), 1u);
  EXPECT_EQ(second.blocks[0].text, "World");
  // The export's sequence grows with each new line, and the dialogue serial counts the lines
  // shown.
  EXPECT_GT(second.sequence, first.sequence);
  EXPECT_EQ(rt.host->dialogue.shown_dialogue()->serial, 2u);
}

TEST(SyntheticGame, ASpeakerGetsABlockOfItsOwnInTheDialogueWindow) {
  SceneGame g(fixtures::dialogue_script({}));
  // Scaling the text to 1.2 still leaves the speaker and the line as separate blocks.
  g.rt->host->dialogue.set_text_scale(1.2f);
  g.run_until_waiting();
  const Export e = layout_of(*g.rt);
  ASSERT_EQ(e.blocks.size(), 2u);
  EXPECT_EQ(e.blocks[0].block_id, "speaker-0");
  EXPECT_EQ(e.blocks[0].role, TextBlockRole::Speaker);
  EXPECT_EQ(e.blocks[0].text, "Alice");
  EXPECT_EQ(e.blocks[1].block_id, "dialogue-0");
  EXPECT_EQ(e.blocks[1].text, "Hello there!");
  // Here `ShownDialogue` holds the text, the speaker and serial 1.
  EXPECT_EQ(*g.rt->host->dialogue.shown_dialogue(), (ShownDialogue{"Hello there!", "Alice", 1}));
}

TEST(SyntheticGame, TextSizeAndColourRules) {
  std::vector<TextLayoutBox> boxes[2];
  // Sizes 100 and 48 give identical boxes, with the second glyph at x 88 (40 + 48). So size 100
  // lays out like 48.
  const std::int32_t sizes[] = {100, 48};
  for (int i = 0; i < 2; ++i) {
    fixtures::WindowSpec w;
    w.font_size = sizes[i];
    w.colour = 0x202020;
    SceneGame g(scene_script([&](MesAssembler& a) {
      fixtures::window_setup(a, w);
      a.ascii("Big");
      fixtures::click_wait(a, true);
    }));
    g.run_until_waiting();
    boxes[i] = layout_of(*g.rt).blocks.at(0).clusters;
    // Dark text is drawn white.
    EXPECT_EQ(g.rt->host->scene.layers.layer(1)->pixel(40 + 24, 440 + 24),
              rgba(255, 255, 255, 255));
  }
  EXPECT_EQ(boxes[0], boxes[1]);
  ASSERT_EQ(boxes[0].size(), 3u);
  EXPECT_EQ(boxes[0][1].x, 88.0f);  // 48 pixels a glyph
}

TEST(SyntheticGame, ARedCurtainAtSpeedZeroCoversTheFrameAndTheExport) {
  SceneGame g(scene_script([](MesAssembler& a) {
    fixtures::window_setup(a, {});
    a.ascii("Hidden");
    // `args` takes speed first, then colour.
    a.args({0, 0xFF0000}).syscall(kScreen, 0);  // colour 0xFF0000, speed 0
    fixtures::click_wait(a, true);
  }));
  g.run_until_waiting();
  const Surface& f = g.rt->frame();
  for (std::size_t i = 0; i < f.pixels.size(); i += 4) {
    // Turns a byte offset into a pixel: index i / 4, x = index % width, y = index / width.
    ASSERT_EQ(f.pixel(static_cast<std::uint32_t>(i / 4 % f.width),
                      static_cast<std::uint32_t>(i / 4 / f.width)),
              rgba(255, 0, 0, 255))
        << i / 4;
  }
  // While the curtain is up the export holds no blocks.
  EXPECT_TRUE(layout_of(*g.rt).blocks.empty());
  EXPECT_TRUE(g.rt->host->screen_curtain_visible());
}

TEST(SyntheticGame, PicturesAreFoundByTheirCandidatesAndAnswerTheirEdges) {
  SceneGame g(scene_script([](MesAssembler& a) {
                load_picture(a, "bg01", 0);
                load_picture(a, "nosuch", 2);
                fixtures::click_wait(a, false);
              }),
              {}, [](fixtures::TempGameDir& game) {
                // Both files name the same picture. The blue frame shows the BMP is chosen over
                // the PNG.
                game.write("Image/bg01.bmp", solid_bmp(640, 480, {0, 0, 255, 255}));
                game.write("Image/bg01.png", solid_png(640, 480, {0, 255, 0, 255}));
              });
  g.run_until_waiting();
  EXPECT_EQ(g.rt->frame().pixel(10, 10), rgba(0, 0, 255, 255));  // the BMP
  std::vector<std::int32_t> answer;
  // System variables 38 to 41 receive the loaded picture's edges: 0, 0, 640, 480.
  for (std::int32_t i = 38; i <= 41; ++i) answer.push_back(g.rt->vm.state.sysvar_int(i));
  EXPECT_EQ(answer, (std::vector<std::int32_t>{0, 0, 640, 480}));
  const auto missing = missing_list(g.rt->host->files.assets);
  // The missing "nosuch" is recorded with kind Layer.
  EXPECT_NE(std::find(missing.begin(), missing.end(), "Layer:nosuch"), missing.end());
}

TEST(SyntheticGame, IdleTicksAndPointerMovesKeepTheFrame) {
  SceneGame g(fixtures::dialogue_script({}));
  g.run_until_waiting();
  Runtime& rt = *g.rt;
  const std::uint64_t generation = rt.frame_generation();
  for (int i = 0; i < 20; ++i) rt.tick(kTick);
  EXPECT_EQ(rt.frame_generation(), generation);
  EXPECT_TRUE(all_opaque(rt.frame()));

  // A menu: moving the pointer around outside its buttons redraws the same frame.
  rt.vm.state.wait_state = WaitState::WaitSelect{1, {{1, "Yes"}, {2, "No"}}};
  rt.tick(kTick);
  const std::uint64_t with_menu = rt.frame_generation();
  EXPECT_EQ(with_menu, generation + 1);
  // Pointer positions outside both buttons must not produce a new frame.
  for (const auto& [x, y] : {std::pair{5, 5}, {790, 10}, {100, 590}}) {
    rt.host->pointer.pointer_x = x;
    rt.host->pointer.pointer_y = y;
    rt.tick(kTick);
    EXPECT_EQ(rt.frame_generation(), with_menu) << x << "," << y;
  }
  // Hovering over "Yes" at (400, 280) draws exactly one new frame.
  rt.host->pointer.pointer_x = 400;  // over "Yes"
  rt.host->pointer.pointer_y = 280;
  rt.tick(kTick);
  EXPECT_EQ(rt.frame_generation(), with_menu + 1);
  EXPECT_TRUE(all_opaque(rt.frame()));
}

TEST(SyntheticGame, TheTitleMenuOffersTwoButtons) {
  SceneGame g(scene_script([](MesAssembler& a) { fixtures::title_menu(a); }));
  g.run_until_waiting();
  Runtime& rt = *g.rt;
  ASSERT_TRUE(rt.vm.state.wait_state.is<WaitState::WaitSelect>());
  ASSERT_EQ(rt.host->screens.choice_regions.size(), 2u);
  // The centres lie 109 px either side of x 400, so x 400 falls between the buttons.
  const std::pair<std::int32_t, std::int32_t> centres[] = {{291, 509}, {509, 509}};
  const char* labels[] = {"New Game", "Load"};
  for (std::size_t i = 0; i < 2; ++i) {
    const HitRegion* hit =
        pick_hit_region(rt.host->screens.choice_regions, centres[i].first, centres[i].second);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->name, labels[i]);
    // Export blocks follow the button order.
    EXPECT_EQ(layout_of(rt).blocks.at(i).text, labels[i]);
  }
  EXPECT_EQ(pick_hit_region(rt.host->screens.choice_regions, 400, 509), nullptr);  // between them
}

TEST(SyntheticGame, TheLoadScreenAtACompactSize) {
  fixtures::SceneOptions small;
  small.width = 480;
  small.height = 360;
  SceneGame g(scene_script([](MesAssembler& a) {
                // Argument 0 with category 0x1F, subcode 16 opens the built-in load screen.
                a.args({0}).syscall(0x1F, 16);  // the built-in load screen
                fixtures::click_wait(a, false);
              }),
              small);
  // The snapshot is written before the script runs, so the screen reads it when it is composed.
  g.save.write_text("snapshot_004.json", R"({"host":{"current_dialogue":"Saved here"}})");
  g.run_until_waiting();
  Runtime& rt = *g.rt;
  ASSERT_EQ(rt.host->screens.view().system_screen, SystemScreen::Load);
  // Even at 480 x 360 there are 15 regions, and slot 4 still sits at index 5.
  ASSERT_EQ(rt.host->screens.system_regions.size(), 15u);
  EXPECT_EQ(rt.host->screens.system_regions[5].name, "Slot 04 - Saved here");
  EXPECT_TRUE(layout_of(rt).blocks.empty());
  EXPECT_EQ(rt.frame().width, 480u);
  rt.pick_slot(3, true);
  EXPECT_EQ(rt.host->screens.view().system_status,
            std::optional<std::string>("Slot 03 is empty"));
}

TEST(SyntheticGame, ALoadedTranslationReplacesDialogueAndChoiceLabels) {
  SceneGame g(scene_script([](MesAssembler& a) {
    fixtures::window_setup(a, {});
    a.msg_id(1).ascii("Hello");
    fixtures::title_menu(a);
  }));
  RuntimeHost& h = *g.rt->host;
  // The overlay is loaded and shown before the script runs. "Load" has no entry and stays as it
  // is.
  ASSERT_TRUE(h.translation.edit().load_overlay(
      as_bytes(R"({"dialogue":{"Hello":"Bonjour"},"strings":{"New Game":"Nouveau"}})")));
  h.translation.edit().show = true;
  g.run_until_waiting();
  const Export e = layout_of(*g.rt);
  std::vector<std::pair<std::string, std::string>> texts;
  for (const TextLayoutBlock& b : e.blocks) texts.emplace_back(b.block_id, b.text);
  EXPECT_EQ(texts, (std::vector<std::pair<std::string, std::string>>{
                       {"dialogue-0", "Bonjour"}, {"choice-0", "Nouveau"}, {"choice-1", "Load"}}));
}

TEST(SyntheticGame, MusicEffectsAndVoices) {
  SceneGame g(scene_script([](MesAssembler& a) {
                play_sound(a, kAudioMusic, "bgm01", 0);
                play_sound(a, kAudioEffect, "se01", 1);
                fixtures::click_wait(a, false);
                play_sound(a, kAudioMusic, "bgm01", 0);
                play_sound(a, kAudioVoice, "v001", 2);
                fixtures::click_wait(a, false);
              }),
              {}, [](fixtures::TempGameDir& game) {
                // `v001.ogg` holds WAV bytes, and `se01` has no file, so it ends up missing as an
                // Effect.
                game.write("bgm01.wav", tone_wav(44100));
                game.write("v001.ogg", tone_wav(4410));
              });
  Runtime& rt = *g.rt;
  g.run_until_waiting();
  const auto missing = missing_list(rt.host->files.assets);
  EXPECT_NE(std::find(missing.begin(), missing.end(), "Effect:se01"), missing.end());
  ASSERT_EQ(rt.host->audio.channel_voices.count({AudioBus::Music, 0}), 1u);
  // 512 stereo frames fit within the 735 frames one tick mixes (44100 / 60). Any nonzero sample
  // shows the music was mixed.
  std::vector<std::int16_t> samples(2 * 512);  // one tick mixed 735 frames
  ASSERT_EQ(rt.audio_ring()->read_i16(samples.data(), samples.size()), samples.size());
  EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; }));

  // Replayed from the decoded copy while skipping: the voice is passed over.
  std::filesystem::remove(g.game.path("bgm01.wav"));
  // Skip is switched on and the click wait acknowledged, so three ticks run the second group of
  // commands.
  run_command(rt, HostCommand::Kind::SetSkip, true);
  rt.vm.acknowledge_input();
  for (int i = 0; i < 3; ++i) rt.tick(kTick);
  EXPECT_EQ(rt.host->audio.channel_voices.count({AudioBus::Music, 0}), 1u);
  EXPECT_EQ(rt.host->audio.channel_voices.count({AudioBus::Voice, 2}), 0u);
  // The missing effect is not counted. The voice counts even though skipping passes over it.
  EXPECT_EQ(rt.host->stats.audio_plays, 3u);  // music twice, the skipped voice once
  for (const std::string& m : missing_list(rt.host->files.assets))
    EXPECT_FALSE(m.starts_with("Music:")) << m;
}

TEST(SyntheticGame, AMoviePlaysForItsClockAndTheScriptGoesOn) {
  SceneGame g(scene_script([](MesAssembler& a) {
                a.push_str("op.mov").syscall(kMovie, 0);
                // Subcode 3 reports whether the movie is still playing. `jz` leaves the loop once
                // it is zero, and each pass waits with `kWait`.
                a.args({0, 1}).syscall(kMovie, 1);  // scene 1, flags 0
                a.label("wait").syscall(kMovie, 3).jz("done");
                a.args({0, 100}).syscall(kWait, 0);
                a.jmp("wait");
                a.label("done").ascii("Done");
                fixtures::click_wait(a, false);
              }),
              {}, [](fixtures::TempGameDir& game) {
                fixtures::MovDesc mov;
                mov.scenes = {{fixtures::MovRecord{1, 0, 10, {}, 0}}};
                game.write("op.mov", fixtures::write_mov(mov));
              });
  Runtime& rt = *g.rt;
  int ticks = 0;
  // 200 ticks cap the run, so a movie that never ends fails the test instead of hanging it.
  while (!rt.vm.state.wait_state.is<WaitState::WaitKey>() && ticks < 200) {
    rt.tick(kTick);
    ++ticks;
  }
  EXPECT_EQ(rt.host->movie.scene_count, 1u);
  EXPECT_FALSE(rt.host->movie_playing());
  EXPECT_GE(rt.host->movie.elapsed_ms, 1000u);
  // About one second of ticks, and not much more.
  EXPECT_GE(ticks, 58);
  EXPECT_LE(ticks, 70);
  EXPECT_EQ(rt.host->stats.movies_loaded, 1u);
}

}  // namespace
}  // namespace quorel
