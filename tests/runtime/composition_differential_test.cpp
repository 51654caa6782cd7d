// The kept frame against the frame composed afresh. Runtime::refresh_frame
// redraws only what changed since it was drawn (everything, or only the part
// over the curtain); Runtime::recompose_all draws everything every time. Two runtimes
// play the same synthetic game in lockstep, one each way, through seeded
// random steps: the VM's host operations called directly, the player's
// commands, pointer and keys, choices, live translation, the 3D map, the save
// and load screens and ticks. After every step they must show the same
// frame, generation, text-layout export and click regions.
//
// Seeds and steps (the defaults fit the CI time; fewer under the sanitizers):
//   QUOREL_DIFF_SEEDS=200 QUOREL_DIFF_STEPS=3000 ./test_runtime
//       --gtest_filter='CompositionDifferential.*'
// (with --gtest_also_run_disabled_tests while the tests are disabled).
// One seed again: QUOREL_DIFF_FIRST_SEED=<seed> QUOREL_DIFF_SEEDS=1.
// Every stale step of a run, not only the first: QUOREL_DIFF_ALL=1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "common/format.h"
#include "composition_lockstep.h"
#include "fixtures/runtime/frame_scenes.h"
#include "input_test_support.h"
#include "screen_test_support.h"
#include "support/runtime_test_access.h"

namespace quorel {
namespace {

using fixtures::SceneOptions;
using testing::LockstepOp;
using testing::LockstepPair;

// Under the sanitizers, and on arm64 (which these machines run under
// emulation), a step costs many times as much: fewer steps by default.
#if defined(__SANITIZE_ADDRESS__) || defined(__aarch64__)
constexpr bool kSlowSteps = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSlowSteps = true;
#else
constexpr bool kSlowSteps = false;
#endif
#else
constexpr bool kSlowSteps = false;
#endif

std::uint64_t env_count(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(v, &end, 10);
  return end && *end == '\0' ? n : fallback;
}

// --- op builders (each names its arguments for the op log) -----------------

LockstepOp host_op(std::string text, std::function<void(RuntimeHost&)> f) {
  return {std::move(text), [f = std::move(f)](Runtime& rt) { f(*rt.host); }};
}

// What the plug-in's text-scale option does: a changed scale marks the frame,
// then the frame is refreshed.
LockstepOp text_scale_op(float scale) {
  return {format("text scale {}", scale), [scale](Runtime& rt) {
            rt.host->dialogue.set_text_scale(scale);
            rt.refresh_frame();
          }};
}

LockstepOp text_op(const TextEvent& e) {
  return host_op(format("show_text {:?} layer {} msg {} at ({}, {}) size {} box {},{}-{},{}",
                        e.text, e.target_layer, e.msg_id, e.cursor_x, e.cursor_y, e.font_size,
                        e.box_left, e.box_top, e.box_right, e.box_bottom),
                 [e](RuntimeHost& h) { h.show_text(e); });
}

LockstepOp tick_op(double dt, int times = 1) {
  return {format("tick {} ms x{}", dt * 1000.0, times), [dt, times](Runtime& rt) {
            for (int i = 0; i < times; ++i) rt.tick(dt);
          }};
}

LockstepOp command_op(HostCommand c) {
  return {format("apply_command kind {} flag {} value {} gain {}", static_cast<int>(c.kind), c.flag,
                 c.value, c.gain),
          [c](Runtime& rt) { (void)rt.apply_command(c); }};
}

LockstepOp pointer_op(PointerEvent e) {
  static constexpr const char* kKinds[] = {"move", "press", "release", "wheel"};
  return {format("pointer {} ({}, {}) button {} wheel {}", kKinds[static_cast<int>(e.kind)], e.x,
                 e.y, e.button, e.wheel),
          [e](Runtime& rt) { rt.handle_pointer(e); }};
}

LockstepOp key_op(std::int32_t code, bool pressed) {
  return {format("key {} {}", code, pressed ? "down" : "up"),
          [code, pressed](Runtime& rt) { rt.handle_key(code, pressed); }};
}

// Text the way the VM hands it over, in the script's box of the canvas.
TextEvent text_event(std::string text, std::int32_t layer, std::int32_t msg_id, std::uint32_t w,
                     std::uint32_t h) {
  TextEvent e =
      testing::text_piece(std::move(text), layer, 40, static_cast<std::int32_t>(h) - 160, msg_id);
  e.box_left = 40;
  e.box_top = static_cast<std::int32_t>(h) - 160;
  e.box_right = static_cast<std::int32_t>(w) - 40;
  e.box_bottom = static_cast<std::int32_t>(h) - 20;
  return e;
}

// --- seeded random steps ------------------------------------------------------

class RandomSteps {
 public:
  RandomSteps(std::uint64_t seed, std::uint32_t width, std::uint32_t height)
      : state_(seed), w_(width), h_(height) {
    // Seeds next to each other must not give the same steps one apart.
    state_ = bits() ^ 0x6A09E667F3BCC909ull;
  }

  // The next step; `kept` is only looked at (for the buttons on screen).
  LockstepOp next(const Runtime& kept) {
    struct Family {
      std::uint32_t weight;
      LockstepOp (RandomSteps::*make)(const Runtime&);
    };
    static constexpr Family kFamilies[] = {
        {24, &RandomSteps::tick},       {12, &RandomSteps::text},
        {8, &RandomSteps::layer},       {8, &RandomSteps::screen},
        {4, &RandomSteps::portrait},    {3, &RandomSteps::sprite},
        {6, &RandomSteps::media},       {5, &RandomSteps::map},
        {10, &RandomSteps::command},    {9, &RandomSteps::pointer},
        {6, &RandomSteps::key},         {3, &RandomSteps::choice},
        {4, &RandomSteps::translation}, {2, &RandomSteps::presentation},
    };
    std::uint32_t total = 0;
    for (const Family& f : kFamilies) total += f.weight;
    std::uint32_t roll = below(total);
    for (const Family& f : kFamilies) {
      if (roll < f.weight) return (this->*f.make)(kept);
      roll -= f.weight;
    }
    return tick_op(kIdleTick);
  }

 private:
  std::uint64_t bits() {
    // splitmix64: the same sequence on every machine and standard library.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(bits() % n); }
  std::int32_t between(std::int32_t lo, std::int32_t hi) {
    return lo + static_cast<std::int32_t>(below(static_cast<std::uint32_t>(hi - lo + 1)));
  }
  bool chance(std::uint32_t percent) { return below(100) < percent; }
  template <class T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }
  std::int32_t x() { return between(0, static_cast<std::int32_t>(w_) - 1); }
  std::int32_t y() { return between(0, static_cast<std::int32_t>(h_) - 1); }
  std::int32_t layer_id() {
    static constexpr std::int32_t kIds[] = {-2, -1, 0, 0, 1, 1, 2, 3, 300};
    return pick(kIds);
  }

  LockstepOp tick(const Runtime&) {
    static constexpr double kSteps[] = {kIdleTick, kIdleTick, kIdleTick, 1.0 / 30, 0.004, 0.1};
    return tick_op(pick(kSteps), chance(20) ? between(2, 6) : 1);
  }

  LockstepOp text(const Runtime&) {
    if (chance(12))
      return host_op("newline", [](RuntimeHost& h) { h.show_text(testing::newline_event()); });
    if (chance(12)) {
      const std::int32_t id = between(0, 6);
      return host_op(format("notify_msg_id {}", id), [id](RuntimeHost& h) { h.notify_msg_id(id); });
    }
    static constexpr std::string_view kTexts[] = {"Hello",
                                                  " world",
                                                  "\xE3\x80\x90"
                                                  "Bob"
                                                  "\xE3\x80\x91"
                                                  "Hi there!",
                                                  "Line",
                                                  "...",
                                                  "Good morning.",
                                                  "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"};
    static constexpr std::int32_t kLayers[] = {0, 0, 1, 1, 1, 2, 3};
    const std::int32_t layer = chance(4) ? 300 : pick(kLayers);
    TextEvent e = text_event(std::string(pick(kTexts)), layer, between(0, 6), w_, h_);
    e.cursor_x = between(30, static_cast<std::int32_t>(w_) / 2);
    e.cursor_y = e.box_top + 30 * between(0, 3) - (chance(10) ? 200 : 0);
    static constexpr std::int32_t kSizes[] = {0, 18, 24, 30};
    static constexpr std::int32_t kColours[] = {0xFFFFFF, 0x202020, 0xFFD080};
    e.font_size = pick(kSizes);
    e.color_rgb = static_cast<std::uint32_t>(pick(kColours));
    if (chance(10)) e.box_right = e.box_left;  // no box
    return text_op(e);
  }

  LockstepOp layer(const Runtime&) {
    using L = LayerCommand;
    const std::int32_t rx = x(), ry = y();
    const std::int32_t rw = between(1, static_cast<std::int32_t>(w_) / 2);
    const std::int32_t rh = between(1, static_cast<std::int32_t>(h_) / 2);
    const std::int32_t src = layer_id(), dst = layer_id();
    static constexpr std::uint32_t kColours[] = {0x00000000, 0x80FF0000, 0xFF2040C0, 0x00FFFFFF};
    L command{L::SetLayerCount{1}};
    std::string text;
    switch (below(10)) {
      case 0: {
        const std::int32_t n = between(0, 8);
        command.form = L::SetLayerCount{n};
        text = format("SetLayerCount {}", n);
        break;
      }
      case 1: {
        static constexpr std::string_view kNames[] = {"bg01", "bg02", "chara", "BG01.png",
                                                      "nosuch"};
        const std::string name(pick(kNames));
        command.form = L::LoadImage{dst, name};
        text = format("LoadImage {} into {}", name, dst);
        break;
      }
      case 2:
        command.form = L::NewLayer{rw, rh, dst};
        text = format("NewLayer {}x{} layer {}", rw, rh, dst);
        break;
      case 3: {
        const bool alpha = chance(50);
        command.form = L::CopyRect{rx, ry, rw, rh, src, x(), y(), dst, alpha};
        text = format("CopyRect {}", alpha);
        break;
      }
      case 4:
        command.form = L::CopyRectKeyed{rx, ry, rw, rh, src, x(), y(), dst, 0x000000};
        text = "CopyRectKeyed";
        break;
      case 5:
        command.form = L::BlendRectAlpha{rx, ry, rw, rh, src, x(), y(), dst};
        text = "BlendRectAlpha";
        break;
      case 6: {
        const auto colour = static_cast<std::int32_t>(pick(kColours));
        const bool alpha = chance(60);
        command.form = L::FillRect{rx, ry, rw, rh, dst, colour, alpha};
        text = format("FillRect layer {} colour {:08x} alpha {}", dst, colour, alpha);
        break;
      }
      case 7:
        command.form = L::HalveRect{rx, ry, rw, rh, dst};
        text = format("HalveRect layer {}", dst);
        break;
      case 8: {
        const auto opacity = static_cast<std::uint8_t>(below(256));
        command.form = L::BlendRectConst{rx, ry, rw, rh, src, x(), y(), dst, opacity};
        text = format("BlendRectConst {}", opacity);
        break;
      }
      default: {
        const auto alpha = static_cast<std::uint8_t>(below(256));
        command.form = L::SetAlphaRect{rx, ry, rw, rh, dst, alpha};
        text = format("SetAlphaRect layer {} alpha {}", dst, alpha);
        break;
      }
    }
    return host_op(format("layer_command {} rect {},{} {}x{} src {}", text, rx, ry, rw, rh, src),
                   [command](RuntimeHost& h) { (void)h.layer_command(command); });
  }

  LockstepOp screen(const Runtime&) {
    static constexpr std::int32_t kSpeeds[] = {0, 5, 16, 40, 255};
    static constexpr std::int32_t kColours[] = {0x000000, 0xFF0000, 0xFFFFFF};
    const std::int32_t speed = pick(kSpeeds);
    switch (below(9)) {
      case 0:
      case 1: {
        const std::int32_t colour = pick(kColours);
        const ScreenCommand c{ScreenCommand::Kind::CurtainOn, {colour, speed, 0, 0, 0, 0}};
        return host_op(format("curtain on {:06x} speed {}", colour, speed),
                       [c](RuntimeHost& h) { h.screen_command(c); });
      }
      case 2:
      case 3: {
        const ScreenCommand c{ScreenCommand::Kind::CurtainOff, {speed, 0, 0, 0, 0, 0}};
        return host_op(format("curtain off speed {}", speed),
                       [c](RuntimeHost& h) { h.screen_command(c); });
      }
      case 4: {
        static constexpr std::int32_t kSteps[] = {-3, 8, 16, 100};
        const std::int32_t step = pick(kSteps);
        const std::int32_t flags = between(0, 3);
        const ScreenCommand c{ScreenCommand::Kind::StartFade, {0, 0, 0, 0, step, flags}};
        return host_op(format("capture fade step {} flags {}", step, flags),
                       [c](RuntimeHost& h) { h.screen_command(c); });
      }
      case 5:
        return host_op("screen redraw", [](RuntimeHost& h) {
          h.screen_command(ScreenCommand{ScreenCommand::Kind::Redraw, {}});
        });
      case 6: {
        const TransitionCommand c{TransitionCommand::Fade{speed}};
        return host_op(format("transition fade {}", speed),
                       [c](RuntimeHost& h) { h.transition_command(c); });
      }
      case 7: {
        const TransitionCommand c{TransitionCommand::FadeRect{
            x(), y(), between(0, static_cast<std::int32_t>(w_) / 2),
            between(0, static_cast<std::int32_t>(h_) / 2), between(0, 3), speed}};
        const auto& r = std::get<TransitionCommand::FadeRect>(c.form);
        return host_op(format("transition fade rect {},{} {}x{} flags {} speed {}", r.x, r.y,
                              r.width, r.height, r.flags, r.speed),
                       [c](RuntimeHost& h) { h.transition_command(c); });
      }
      default: {
        const std::int32_t id = chance(70) ? 1 : 7;
        return host_op(format("transition mask {}", id), [id](RuntimeHost& h) {
          h.transition_command(TransitionCommand{TransitionCommand::SetMask{id}});
        });
      }
    }
  }

  // One of the ops, each as likely as the others.
  LockstepOp one_of(std::vector<LockstepOp> ops) {
    return std::move(ops[below(static_cast<std::uint32_t>(ops.size()))]);
  }

  LockstepOp portrait(const Runtime&) {
    using P = PortraitCommand;
    const auto send = [](std::string text, P command) {
      return host_op(std::move(text), [command](RuntimeHost& h) { h.portrait_command(command); });
    };
    return one_of({
        send("portrait load chara", P{P::Load{"chara"}}),
        send("portrait load chara01.png", P{P::Load{"chara01.png"}}),
        send("portrait load nosuch", P{P::Load{"nosuch"}}),
        send("portrait stage", P{P::Prepare{}}),
        send("portrait show", P{P::ShowNow{}}),
        send("portrait hide", P{P::HideNow{}}),
        send("portrait fade in", P{P::FadeIn{}}),
        send("portrait fade out", P{P::FadeOut{}}),
        host_op("shake", [](RuntimeHost& h) { (void)h.exec_syscall(2, {}, 0, {}); }),
    });
  }

  LockstepOp sprite(const Runtime&) {
    const std::int32_t id = between(0, 3);
    const bool visible = chance(60);
    return host_op(format("set_sprite_visible {} {}", id, visible),
                   [id, visible](RuntimeHost& h) { h.set_sprite_visible(id, visible); });
  }

  LockstepOp media(const Runtime&) {
    using A = AnimeCommand;
    using V = MovieCommand;
    const std::int32_t bank = between(0, 1);
    const std::int32_t slot = between(0, 1);
    const std::int32_t px = x();
    const std::int32_t py = y();
    const auto anime = [](std::string text, A command) {
      return host_op(std::move(text), [command](RuntimeHost& h) { h.anime_command(command); });
    };
    const auto movie = [](std::string text, V command) {
      return host_op(std::move(text), [command](RuntimeHost& h) { h.movie_command(command); });
    };
    return one_of({
        // Frames for a slot, as an animation file would give them: copies
        // from layer 1 onto layer 0.
        {format("anime frames bank {} slot {}", bank, slot),
         [bank, slot](Runtime& rt) {
           AnimeSlotState& s =
               rt.host->anime.banks[static_cast<std::size_t>(bank)][static_cast<std::size_t>(slot)];
           s.frames = {AnimeFrame{0, 0, 64, 48, 100, 100, 50},
                       AnimeFrame{64, 0, 64, 48, 120, 110, 50}};
           s.src_layer = 1;
           s.dst_layer = 0;
           s.prepared = true;
           s.looping = true;
         }},
        anime(format("anime start {} {}", bank, slot), A{A::Start{bank, slot}}),
        anime(format("anime stop {} {}", bank, slot), A{A::Stop{bank, slot}}),
        anime(format("anime pause {} {}", bank, slot), A{A::Pause{bank, slot}}),
        anime(format("anime resume {} {}", bank, slot), A{A::Resume{bank, slot}}),
        anime(format("anime reset slot {}", slot), A{A::ResetSlot{slot}}),
        anime("anime refresh", A{A::Refresh{}}),
        anime("anime stop all", A{A::StopAll{}}),
        movie("movie play op.mov", V{V::Play{"op.mov"}}),
        movie("movie scene 1", V{V::Scene{1, 0}}),
        movie("movie stop", V{V::Stop{}}),
        host_op("music play bgm01",
                [](RuntimeHost& h) {
                  h.audio_command(AudioBus::Music, testing::play("bgm01", 0, true));
                }),
        host_op("voice play v001",
                [](RuntimeHost& h) { h.audio_command(AudioBus::Voice, testing::play("v001", 2)); }),
        host_op("music fade out",
                [](RuntimeHost& h) {
                  h.audio_command(AudioBus::Music, AudioCommand{AudioCommand::FadeOut{200, 0}});
                }),
        host_op(format("mouse move to ({}, {})", px, py),
                [px, py](RuntimeHost& h) {
                  h.mouse_command(MouseCommand{MouseCommand::MoveTo{px, py}});
                }),
        host_op("request redraw", [](RuntimeHost& h) { h.request_redraw(); }),
    });
  }

  LockstepOp map(const Runtime&) {
    using M = Map3dCommand;
    const fixtures::SampleMap& sample = testing::differential_map();
    if (chance(25)) {
      static constexpr std::uint8_t kCodes[] = {5, 6, 7, 8, 0};
      const std::uint8_t code = pick(kCodes);
      return host_op(format("map3d_display {}", code),
                     [code](RuntimeHost& h) { h.map3d_display(code, 0); });
    }
    const M commands[] = {
        M{M::Load{sample.map_file}},
        M{M::SetPosition{sample.start_x, sample.start_y, sample.start_dir}},
        M{M::Show{}},
        M{M::StepForward{}},
        M{M::StepBack{}},
        M{M::TurnLeft{}},
        M{M::TurnRight{}},
        M{M::Clear{}},
        M{M::SetPitch{5}},
        M{M::SetTimeOfDay{4}},
        M{M::EnableView{}},
        M{M::DisableView{}},
    };
    const std::size_t i = below(std::size(commands));
    const M c = commands[i];
    return host_op(format("map3d_command form {}", c.form.index()),
                   [c](RuntimeHost& h) { (void)h.map3d_command(c); });
  }

  LockstepOp command(const Runtime&) {
    using K = HostCommand::Kind;
    static constexpr K kPlain[] = {K::Advance,
                                   K::Advance,
                                   K::Back,
                                   K::Menu,
                                   K::ToggleSkip,
                                   K::ToggleAuto,
                                   K::ToggleHideWindow,
                                   K::ToggleBacklog,
                                   K::ToggleSaveScreen,
                                   K::ToggleLoadScreen,
                                   K::QuickSave,
                                   K::QuickLoad};
    switch (below(8)) {
      case 0:
      case 1:
      case 2:
        return command_op(testing::command(pick(kPlain)));
      case 3: {
        static constexpr K kFlags[] = {K::SetSkip, K::SetSkipHeld, K::SetAuto, K::SetHideWindow,
                                       K::SetMute};
        // Skipping is switched off more often than on, so that runs do not
        // race through the script.
        const K k = pick(kFlags);
        return command_op(testing::flag_command(k, chance(k == K::SetSkip ? 20 : 50)));
      }
      case 4:
        return command_op(
            testing::value_command(chance(50) ? K::SaveSlot : K::LoadSlot, between(1, 3)));
      case 5:
        return command_op(testing::value_command(K::SelectChoice, between(-1, 2)));
      case 6:
        return command_op(testing::gain_command(K::SetMusicVolume, 0.5f));
      default:
        if (chance(10)) return command_op(testing::command(K::Restart));
        return command_op(testing::value_command(K::SetAutoWait, between(5, 300)));
    }
  }

  LockstepOp pointer(const Runtime& kept) {
    // Mostly at a button on screen, so that picks happen.
    float px = static_cast<float>(x());
    float py = static_cast<float>(y());
    const std::vector<HitRegion>& regions =
        kept.host->screens.view().system_screen != SystemScreen::Closed
            ? kept.host->screens.system_regions
            : kept.host->screens.choice_regions;
    if (!regions.empty() && chance(60)) {
      const HitRegion& r = regions[below(static_cast<std::uint32_t>(regions.size()))];
      px = static_cast<float>(r.x) + static_cast<float>(r.width) / 2.0f;
      py = static_cast<float>(r.y) + static_cast<float>(r.height) / 2.0f;
    }
    switch (below(6)) {
      case 0:
      case 1:
        return pointer_op(testing::move(px, py));
      case 2:
      case 3:
        return pointer_op(
            testing::press(px, py, static_cast<std::uint8_t>(chance(80) ? 0 : between(1, 2))));
      case 4:
        return pointer_op(testing::release(px, py));
      default:
        return pointer_op(testing::wheel(chance(50) ? 1.0f : -1.0f));
    }
  }

  LockstepOp key(const Runtime&) {
    static constexpr std::int32_t kCodes[] = {1,  2,   4,   11,  15,  17,  28,  30,  31, 32,
                                              57, 156, 200, 203, 205, 208, 256, 257, 2};
    return key_op(pick(kCodes), chance(85));
  }

  LockstepOp choice(const Runtime&) {
    if (chance(30)) {
      // A menu the way the tests put one up: the VM's wait, and the frame marked.
      const bool title = chance(50);
      return {format("wait for a {} menu", title ? "title" : "two-way"), [title](Runtime& rt) {
                rt.vm.state.wait_state =
                    title ? WaitState::WaitSelect{kTitleMenuGroup,
                                                  {{1, "New Game"}, {kTitleLoadChoice, "Load"}}}
                          : WaitState::WaitSelect{1, {{1, "Left"}, {2, "Right"}}};
              }};
    }
    static constexpr std::int32_t kIds[] = {1, 2, kTitleLoadChoice, 7};
    const std::int32_t id = pick(kIds);
    return {format("select_choice {}", id), [id](Runtime& rt) { rt.select_choice(id); }};
  }

  LockstepOp translation(const Runtime&) {
    if (chance(40)) {
      const std::int32_t enabled = chance(80) ? 1 : 0;
      const bool show = chance(70);
      const std::uint64_t generation = below(3);
      return {format("set_translation_mode {} {} {}", enabled, show, generation),
              [enabled, show, generation](Runtime& rt) {
                (void)rt.set_translation_mode(enabled, show, generation);
              }};
    }
    static constexpr std::string_view kAnswers[] = {
        R"({"text":"Bonjour"})",
        R"({"text":"Zuerst!","speaker":"Alicia"})",
        R"({"options":["Links","Rechts"]})",
        R"({"generation":1,"text":"Hallo"})",
        R"({"text":"\u0645\u0631\u062d\u0628\u0627","target_language":"ar"})",
        R"({"text":""})",
        "{not json",
    };
    const std::string answer(pick(kAnswers));
    return {format("submit_translation {}", answer),
            [answer](Runtime& rt) { (void)rt.submit_translation(answer); }};
  }

  LockstepOp presentation(const Runtime&) {
    if (chance(85)) {
      static constexpr float kScales[] = {1.0f, 1.0f, 1.2f, 0.8f, 1.005f, 2.0f};
      return text_scale_op(pick(kScales));
    }
    // The font going away and coming back, as the font options do it.
    if (chance(50)) {
      return {"font dropped", [](Runtime& rt) {
                rt.host->dialogue.text_renderer.edit().reset();
                rt.refresh_frame();
              }};
    }
    return {"font back", [](Runtime& rt) {
              testing::use_fixture_font(rt);
              rt.refresh_frame();
            }};
  }

  std::uint64_t state_;
  std::uint32_t w_;
  std::uint32_t h_;
};

// Canvas sizes the seeds take turns with: the normal and the compact layout
// of the built-in screens.
SceneOptions options_for_seed(std::uint64_t seed) {
  return seed % 2 == 0 ? testing::differential_options(640, 480)
                       : testing::differential_options(400, 300);
}

std::unique_ptr<LockstepPair> differential_pair(const SceneOptions& options) {
  return std::make_unique<LockstepPair>(
      testing::differential_game_script(options), options,
      [options](fixtures::TempGameDir& game) { testing::write_differential_files(game, options); });
}

// The first difference of one seed's run: seed, step, what differs and the
// ops that led there; none when the two runtimes agreed throughout. With
// `every_one`, the run goes on after each difference and the text lists them
// all, the first in full and the others in one line each.
std::optional<std::string> run_seed(std::uint64_t seed, std::uint64_t steps, bool every_one) {
  const SceneOptions options = options_for_seed(seed);
  auto pair = differential_pair(options);
  if (auto d = pair->compare()) return format("seed {}: before the first step:\n{}", seed, *d);
  RandomSteps source(seed, options.width, options.height);
  std::optional<std::string> found;
  for (std::uint64_t i = 0; i < steps; ++i) {
    const LockstepOp op = source.next(pair->kept());
    const auto d = pair->step(op);
    if (!d) continue;
    if (!found) {
      found = format("seed {} ({}x{}), step {} ({}):\n{}{}", seed, options.width, options.height, i,
                     op.text, *d, pair->op_log());
    } else {
      *found += format("  later: step {} ({}): {}\n", i, op.text, d->substr(0, d->find('\n')));
    }
    if (!every_one) break;
    pair->catch_up();
  }
  return found;
}

// --- the reference operation ---------------------------------------------------

TEST(CompositionDifferential, RecomposeAllDrawsWhatNobodyMarkedUnderTheGenerationRule) {
  fixtures::SceneGame g(fixtures::dialogue_script({}));
  g.run_until_waiting();
  Runtime& rt = *g.rt;
  const Surface shown = rt.frame();
  const std::uint64_t generation = rt.frame_generation();
  // Nothing changed: the same bytes keep their generation.
  rt.recompose_all();
  EXPECT_EQ(rt.frame_generation(), generation);
  EXPECT_EQ(rt.frame(), shown);

  // A change behind the revisions' back: refresh_frame keeps the old frame,
  // the full composition shows it, with one new generation.
  RuntimeTestAccess::curtain(rt.host->scene.curtain).unrevised().screen_curtain_alpha = 200;
  rt.refresh_frame();
  EXPECT_EQ(rt.frame_generation(), generation);
  rt.recompose_all();
  EXPECT_EQ(rt.frame_generation(), generation + 1);
  EXPECT_NE(rt.frame(), shown);
  EXPECT_EQ(rt.pending_frame_change(), FrameChange::None);

  // It does not reuse the picture kept under the curtain either: only the
  // upper part is due, yet the lower part is drawn again.
  RuntimeTestAccess::curtain(rt.host->scene.curtain).unrevised().screen_curtain_alpha = 0;
  rt.host->scene.shake.edit();
  ASSERT_EQ(rt.pending_frame_change(), FrameChange::Upper);
  rt.recompose_all();
  EXPECT_EQ(rt.frame_generation(), generation + 2);
  EXPECT_EQ(rt.frame(), shown);
}

TEST(CompositionDifferential, AStaleFrameIsReportedWithItsStepAndTheOpsBefore) {
  const SceneOptions options = options_for_seed(0);
  auto pair = differential_pair(options);
  ASSERT_EQ(pair->compare(), std::nullopt);
  // Both runtimes stay deterministic: the scripts' clock is a fixed date,
  // the same in both and the same as time goes by.
  const LocalTime date = pair->kept().host->local_time();
  ASSERT_EQ(pair->step(tick_op(kIdleTick)), std::nullopt);
  EXPECT_EQ(pair->kept().host->local_time(), date);
  EXPECT_EQ(pair->fresh().host->local_time(), date);
  // A change made behind the frame's back.
  const auto failure = pair->step(host_op("darken the curtain unmarked", [](RuntimeHost& h) {
    // Hides the text too.
    RuntimeTestAccess::curtain(h.scene.curtain).unrevised().screen_curtain_alpha = 255;
  }));
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("frame: "), std::string::npos) << *failure;
  const std::uint64_t kept_generation = pair->kept().frame_generation();
  EXPECT_NE(
      failure->find(format("generation: kept {}, afresh {}", kept_generation, kept_generation + 1)),
      std::string::npos)
      << *failure;
  EXPECT_NE(failure->find("layout export:"), std::string::npos) << *failure;
  const std::string log = pair->op_log();
  EXPECT_NE(log.find("     0  tick"), std::string::npos) << log;
  EXPECT_NE(log.find("     1  darken the curtain unmarked"), std::string::npos) << log;
}

// --- changes that hand-set marks used to miss ----------------------------------------

TEST(CompositionDifferential, KeptFramesEqualFramesComposedAfresh) {
  const std::uint64_t first = env_count("QUOREL_DIFF_FIRST_SEED", 1);
  const std::uint64_t seeds = env_count("QUOREL_DIFF_SEEDS", kSlowSteps ? 2 : 6);
  const std::uint64_t steps = env_count("QUOREL_DIFF_STEPS", kSlowSteps ? 400 : 1500);
  const bool every_one = env_count("QUOREL_DIFF_ALL", 0) != 0;
  for (std::uint64_t seed = first; seed < first + seeds; ++seed) {
    if (auto failure = run_seed(seed, steps, every_one)) ADD_FAILURE() << *failure;
  }
}

// An 800 x 600 game waiting for a click over a picture, with no text yet.
std::unique_ptr<LockstepPair> waiting_pair() {
  const SceneOptions options = testing::differential_options(800, 600);
  return std::make_unique<LockstepPair>(
      testing::background_wait_script(), options,
      [options](fixtures::TempGameDir& game) { testing::write_differential_files(game, options); });
}

// Fixed sequences, each over a fresh waiting game, compared after every step.
struct FixedCase {
  std::string name;
  std::vector<LockstepOp> steps;
};

void expect_frames_kept_current(const std::vector<FixedCase>& cases) {
  for (const FixedCase& c : cases) {
    auto pair = waiting_pair();
    ASSERT_EQ(pair->compare(), std::nullopt) << c.name;
    for (const LockstepOp& op : c.steps) {
      if (auto d = pair->step(op)) {
        ADD_FAILURE() << c.name << ", step " << pair->steps() - 1 << " (" << op.text << "):\n"
                      << *d << pair->op_log();
        break;
      }
    }
  }
}

TEST(CompositionDifferential, DialoguePageChangesReachTheFrame) {
  const LockstepOp curtain_on_16 = host_op("curtain on speed 16", [](RuntimeHost& h) {
    h.screen_command(ScreenCommand{ScreenCommand::Kind::CurtainOn, {0x000000, 16, 0, 0, 0, 0}});
  });
  const LockstepOp drop_page_then_curtain_step = {"notify_msg_id 6, tick", [](Runtime& rt) {
                                                    rt.host->notify_msg_id(6);  // drops message 5
                                                    rt.tick(kIdleTick);         // one curtain step
                                                  }};
  const TextEvent line = text_event("Hello there!", 1, 5, 800, 600);
  TextEvent high = line;
  high.target_layer = 300;
  expect_frames_kept_current({
      // The curtain's steps reuse the picture kept under it, which still
      // holds the dropped page: the export keeps listing dialogue-0 ...
      {"message id drops the page under a moving curtain",
       {text_op(line), curtain_on_16, drop_page_then_curtain_step}},
      // ... and at a text scale the old message window stays drawn.
      {"same at text scale 1.2",
       {text_scale_op(1.2f), text_op(line), curtain_on_16, drop_page_then_curtain_step}},
      // Text for a layer above 255 is not drawn but makes a page, which a
      // text scale lays out as a message window.
      {"text for a layer above 255 at text scale 1.2", {text_scale_op(1.2f), text_op(high)}},
      // Without a renderer nothing is drawn, yet the page and its window are.
      {"text without a renderer at text scale 1.2",
       {text_scale_op(1.2f),
        {"font dropped (no refresh)",
         [](Runtime& rt) { rt.host->dialogue.text_renderer.edit().reset(); }},
        text_op(line)}},
      // A line break ends the exported text of the page with a newline.
      {"a line break on the page",
       {text_op(line),
        host_op("newline", [](RuntimeHost& h) { h.show_text(testing::newline_event()); })}},
  });
}

// The map loaded and shown, and the VM waiting on it, as the script's map
// call leaves them.
LockstepOp walking_on_the_map() {
  return {"map loaded, placed and shown; waiting on the map", [](Runtime& rt) {
            using M = Map3dCommand;
            const fixtures::SampleMap& map = testing::differential_map();
            RuntimeHost& h = *rt.host;
            (void)h.map3d_command(M{M::Load{map.map_file}});
            (void)h.map3d_command(M{M::SetPosition{map.start_x, map.start_y, map.start_dir}});
            (void)h.map3d_command(M{M::Show{}});
            rt.vm.state.wait_state = WaitState::Wait3DMap{};
          }};
}

TEST(CompositionDifferential, PointerSlotAndMapChangesReachTheFrame) {
  using M = Map3dCommand;
  expect_frames_kept_current({
      // The script moves the pointer onto a choice button, which lights up.
      {"the script's pointer over a choice button",
       {{"wait for a two-way menu",
         [](Runtime& rt) {
           rt.vm.state.wait_state = WaitState::WaitSelect{1, {{1, "Left"}, {2, "Right"}}};
         }},
        {"mouse move to the first button's centre",
         [](Runtime& rt) {
           const auto centre = testing::region_centre(rt.host->screens.choice_regions, 1);
           ASSERT_TRUE(centre);
           rt.host->mouse_command(
               MouseCommand{MouseCommand::MoveTo{static_cast<std::int32_t>(centre->first),
                                                 static_cast<std::int32_t>(centre->second)}});
         }}}},
      // Saving into a slot the open save screen lists changes its label.
      {"a slot saved while the save screen is open",
       {command_op(testing::command(HostCommand::Kind::ToggleSaveScreen)),
        command_op(testing::value_command(HostCommand::Kind::SaveSlot, 1))}},
      // The minimap goes with the map.
      {"the map cleared while waiting on it",
       {walking_on_the_map(),
        host_op("map3d_command clear",
                [](RuntimeHost& h) { (void)h.map3d_command(M{M::Clear{}}); })}},
      // With the view switched off, a turn only moves the minimap's marker.
      {"a turn on the map with its view switched off",
       {walking_on_the_map(),
        host_op("map3d_command disable view",
                [](RuntimeHost& h) { (void)h.map3d_command(M{M::DisableView{}}); }),
        host_op("map3d_command turn left",
                [](RuntimeHost& h) { (void)h.map3d_command(M{M::TurnLeft{}}); })}},
  });
}

}  // namespace
}  // namespace quorel
