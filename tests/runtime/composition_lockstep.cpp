/*
 * Runs two copies of one scene game in lockstep and reports where they disagree. One copy is kept
 * and only refreshed after each op, while the other is recomposed from scratch. After every op the
 * two are compared on frame pixels, frame generation, layout export JSON and its sequence, and
 * choice and screen hit regions. Each mismatch becomes a line of text, followed by a state summary
 * of the kept copy. The file also builds the game used for these runs: its options, its asset
 * files and a looping script that covers dialogue, a menu, a wait, the 3D map and a background
 * change.
 */
#include "composition_lockstep.h"

#include <algorithm>

#include "common/format.h"
#include "fixtures/formats/movie_tables.h"
#include "fixtures/runtime/frame_scenes.h"
#include "screen_test_support.h"

namespace quorel::testing {

using fixtures::MesAssembler;
using fixtures::SceneGame;
using fixtures::SceneOptions;
using fixtures::TempGameDir;

namespace {

// The op log is a rolling window; step drops the oldest entry once more than this many are held.
constexpr std::size_t kLoggedOps = 20;
// Syscall family numbers: picture_into uses this one with subcode 1, and the game script uses the
// next one with subcode 0 after the menu.
constexpr std::int32_t kLayerFamily = 0x13;
constexpr std::int32_t kWaitFamily = 0x1D;
// Layout exports longer than this are cut in the failure text.
constexpr std::size_t kShownJsonBytes = 600;

// Calls copy_json twice. The first call, with a null buffer, yields the length and the sequence.
// The second fills a buffer one byte longer, which is then cut back to n. A length of zero or less
// comes back as a marker such as "<0>", so an empty export still compares as text.
std::string export_json(Runtime& rt, std::uint64_t& sequence) {
  std::uint64_t seq = 0;
  const std::int32_t n = rt.host->dialogue.layout_export.copy_json(&seq, nullptr, 0);
  sequence = seq;
  if (n <= 0) return format("<{}>", n);
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  rt.host->dialogue.layout_export.copy_json(&seq, reinterpret_cast<std::uint8_t*>(text.data()),
                                            text.size());
  text.resize(static_cast<std::size_t>(n));
  return text;
}

// The export without its sequence number.
std::string without_sequence(std::string json) {
  const std::string key = "\"sequence\":";
  const std::size_t at = json.find(key);
  if (at == std::string::npos) return json;
  const std::size_t end = json.find(',', at);
  json.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
  return json;
}

std::string shortened(const std::string& text) {
  return text.size() <= kShownJsonBytes ? text : text.substr(0, kShownJsonBytes) + "...";
}

// Regions are joined in list order, so the same regions in another order still count as a
// difference.
std::string regions_line(const std::vector<HitRegion>& regions) {
  std::string out;
  for (const HitRegion& r : regions) {
    out +=
        format("[{} '{}' {},{} {}x{} p{}]", r.id, r.name, r.x, r.y, r.width, r.height, r.priority);
  }
  return out;
}

// Returns an empty string when the frames match. Sizes are checked first, so the byte loop only
// runs on buffers of equal length.
std::string pixel_difference(const Runtime& a, const Runtime& b) {
  if (a.frame().width != b.frame().width || a.frame().height != b.frame().height) {
    return format("frame size {}x{} kept, {}x{} composed afresh", a.frame().width, a.frame().height,
                  b.frame().width, b.frame().height);
  }
  const PixelBytes& pa = a.frame().pixels;
  const PixelBytes& pb = b.frame().pixels;
  if (pa == pb) return {};
  std::size_t differing = 0;
  std::size_t first = pa.size();
  for (std::size_t i = 0; i < pa.size(); ++i) {
    if (pa[i] == pb[i]) continue;
    ++differing;
    // Since i only grows, this keeps the first differing index while the loop goes on counting all
    // differences.
    first = std::min(first, i);
  }
  // Four bytes per pixel: with width 640, byte 2564 is pixel 641, which is (1, 1).
  const auto pixel = static_cast<std::uint32_t>(first / 4);
  const std::uint32_t x = pixel % a.frame().width;
  const std::uint32_t y = pixel / a.frame().width;
  return format("frame: {} of {} bytes differ; first at ({}, {}): kept {:08x}, afresh {:08x}",
                differing, pa.size(), x, y, a.frame().pixel(x, y), b.frame().pixel(x, y));
}

// Pushes the layer, then the name, before the syscall. It returns the assembler so calls can be
// chained.
MesAssembler& picture_into(MesAssembler& a, std::string_view name, std::int32_t layer) {
  return a.push_int(layer).push_str(name).syscall(kLayerFamily, 1);
}

}  // namespace

// Missing values are written as "none" for the page and -1 for the text layer, so the line always
// has the same fields.
std::string state_summary(const Runtime& rt) {
  const RuntimeHost& h = *rt.host;
  std::string page = "none";
  if (h.dialogue.active_page.get()) {
    page = format("layer {} msg {} boxes {} body {:?}", h.dialogue.active_page.get()->target_layer,
                  h.dialogue.active_page.get()->last_msg_id,
                  h.dialogue.active_page.get()->export_boxes.size(),
                  h.dialogue.active_page.get()->canonical_body);
  }
  return format(
      "wait kind {}, canvas {}x{}, page {}, text layer {}, text scale {}, renderer {}, "
      "translation show {}, window hidden {}, backlog {}, screen {}, curtain {}->{}, fade {}, "
      "shake {}, portrait {} alpha {}, map {} roaming {}",
      static_cast<int>(rt.vm.state.wait_state.kind()), h.canvas_width(), h.canvas_height(), page,
      h.dialogue.target.get().active_text_layer ? *h.dialogue.target.get().active_text_layer : -1,
      h.dialogue.look().text_scale, h.dialogue.text_renderer.get().has_value(),
      h.translation.get().show, h.screens.view().window_hidden,
      h.screens.view().backlog_open, static_cast<int>(h.screens.view().system_screen),
      h.scene.curtain.get().screen_curtain_alpha, h.scene.curtain.get().screen_curtain_target,
      h.scene.fade_sprite.get() && h.scene.fade_sprite.get()->active,
      h.scene.shake.get() && h.scene.shake.get()->active,
      h.scene.portrait.get().char_active_visible, h.scene.portrait.get().char_active_alpha,
      h.map3d.map.has_value(), h.map3d.active_roam);
}

// Without counters, the generation check is skipped, the sequence is stripped from both exports
// and seq_a is set to seq_b, so only content counts. The sequence is reported on its own only when
// the JSON matches. The state summary is added only when some difference was found.
std::optional<std::string> shown_difference(Runtime& kept, Runtime& fresh, bool with_counters) {
  std::vector<std::string> parts;
  if (std::string f = pixel_difference(kept, fresh); !f.empty()) parts.push_back(std::move(f));
  if (with_counters && kept.frame_generation() != fresh.frame_generation()) {
    parts.push_back(
        format("generation: kept {}, afresh {}", kept.frame_generation(), fresh.frame_generation()));
  }
  std::uint64_t seq_a = 0;
  std::uint64_t seq_b = 0;
  std::string json_a = export_json(kept, seq_a);
  std::string json_b = export_json(fresh, seq_b);
  if (!with_counters) {
    json_a = without_sequence(std::move(json_a));
    json_b = without_sequence(std::move(json_b));
    seq_a = seq_b;
  }
  if (json_a != json_b) {
    parts.push_back(format("layout export:\n    kept   {}\n    afresh {}", shortened(json_a),
                           shortened(json_b)));
  } else if (seq_a != seq_b) {
    parts.push_back(format("layout sequence: kept {}, afresh {}", seq_a, seq_b));
  }
  const std::string choices_a = regions_line(kept.host->screens.choice_regions);
  const std::string choices_b = regions_line(fresh.host->screens.choice_regions);
  if (choices_a != choices_b) {
    parts.push_back(format("choice regions:\n    kept   {}\n    afresh {}", choices_a, choices_b));
  }
  const std::string system_a = regions_line(kept.host->screens.system_regions);
  const std::string system_b = regions_line(fresh.host->screens.system_regions);
  if (system_a != system_b) {
    parts.push_back(format("screen regions:\n    kept   {}\n    afresh {}", shortened(system_a),
                           shortened(system_b)));
  }
  if (parts.empty()) return std::nullopt;
  parts.push_back("kept state: " + state_summary(kept));
  std::string out;
  for (const std::string& p : parts) out += "  " + p + "\n";
  return out;
}

// Both games are built from the same script, options and prepare hook and run until they wait. The
// second is then recomposed from scratch once, so the first compare already checks against a full
// recompose.
LockstepPair::LockstepPair(const Bytes& script, const SceneOptions& options,
                           const std::function<void(TempGameDir&)>& prepare)
    : a_(std::make_unique<SceneGame>(script, options, prepare)),
      b_(std::make_unique<SceneGame>(script, options, prepare)) {
  a_->run_until_waiting();
  b_->run_until_waiting();
  b_->rt->recompose_all();
}

std::optional<std::string> LockstepPair::compare() {
  return shown_difference(kept(), fresh(), counters_comparable_);
}

// After this, compare no longer checks frame generation or the layout sequence.
void LockstepPair::catch_up() {
  kept().recompose_all();
  counters_comparable_ = false;
}

// The op is logged under its step number before steps_ grows. It is applied to both games before
// either renders, then one is refreshed and the other fully recomposed.
std::optional<std::string> LockstepPair::step(const LockstepOp& op) {
  log_.push_back(format("{:6}  {}", steps_, op.text));
  if (log_.size() > kLoggedOps) log_.pop_front();
  ++steps_;
  op.apply(kept());
  op.apply(fresh());
  kept().refresh_frame();
  fresh().recompose_all();
  return compare();
}

std::string LockstepPair::op_log() const {
  std::string out = "last ops (step  op):\n";
  for (const std::string& line : log_) out += "  " + line + "\n";
  return out;
}

// Built once, on first use. The files writer and the script share it, so the map file name and
// start position match.
const fixtures::SampleMap& differential_map() {
  static const fixtures::SampleMap map = fixtures::build_sample_map();
  return map;
}

SceneOptions differential_options(std::uint32_t width, std::uint32_t height) {
  SceneOptions o;
  o.width = width;
  o.height = height;
  // A game whose picture archive is rmt.arc is of the first generation,
  // whose scripts drive the 3D map.
  o.ini_extra = "[layer]\r\nfile=rmt.arc\r\n";
  return o;
}

// Both backgrounds are canvas sized. The portrait is a third of the width and three quarters of
// the height.
void write_differential_files(TempGameDir& game, const SceneOptions& o) {
  using fixtures::Picture;
  using fixtures::scene_picture;
  game.write("Image/bg01.png", scene_picture(Picture::Day, o.width, o.height));
  game.write("Image/bg02.png", scene_picture(Picture::Night, o.width, o.height));
  game.write("Image/chara.png", scene_picture(Picture::Portrait, o.width / 3, o.height * 3 / 4));
  // A rule mask: a left-to-right ramp, one byte a pixel of the canvas.
  Bytes mask(std::size_t{o.width} * o.height);
  for (std::size_t i = 0; i < mask.size(); ++i) {
    // At width 640, column 320 gives 255*320/640 = 127, so each row rises from 0 toward 255.
    mask[i] = static_cast<std::uint8_t>(255 * (i % o.width) / std::max(o.width, 1u));
  }
  game.write("01.bin", mask);
  fixtures::MovDesc mov;
  mov.scenes = {{fixtures::MovRecord{1, 0, 10, {}, 0}}, {fixtures::MovRecord{1, 10, 20, {}, 0}}};
  game.write("op.mov", fixtures::write_mov(mov));
  game.write("bgm01.wav", tone_wav(22050));
  game.write("v001.wav", tone_wav(4410));
  // Writes every file the sample map lists, under the names the map gives.
  for (const fixtures::NamedFile& f : differential_map().files) game.write(f.name, f.bytes);
}

Bytes differential_game_script(const SceneOptions& o) {
  const fixtures::SampleMap& map = differential_map();
  fixtures::WindowSpec w;
  w.left = 40;
  // The window is inset 40 on each side and sits between 160 and 20 above the bottom: at 640x480
  // that is left 40, right 600, top 320, bottom 460.
  w.right = static_cast<std::int32_t>(o.width) - 40;
  w.top = static_cast<std::int32_t>(o.height) - 160;
  w.bottom = static_cast<std::int32_t>(o.height) - 20;
  return fixtures::scene_script([&](MesAssembler& a) {
    fixtures::window_setup(a, w);
    a.label("top");
    picture_into(a, "bg01", 0);
    // 【Alice】Hello there! in Shift_JIS, then more on the same page.
    a.msg_id(1).raw_text(
        "\x81\x79"
        "Alice"
        "\x81\x7A"
        "Hello there!");
    fixtures::click_wait(a, false);
    a.ascii(" How are you?");
    fixtures::click_wait(a, true);
    a.msg_id(2).ascii("A second page of text.");
    fixtures::click_wait(a, true);
    // jz jumps to "right" when the menu result is not 1, so choice 1 falls through to the left
    // branch.
    fixtures::two_way_menu(a, "Left", "Right").push_int(1).op(OpKind::Eq).jz("right");
    a.msg_id(3).ascii("Went left");
    fixtures::click_wait(a, true);
    a.jmp("walk");
    a.label("right").msg_id(4).ascii("Went right");
    fixtures::click_wait(a, true);
    a.label("walk");
    a.args({0, 200}).syscall(kWaitFamily, 0);
    a.push_str(map.map_file);
    fixtures::map_call(a, 0);
    fixtures::map_call(a, 3, {map.start_x, map.start_y, map.start_dir});
    fixtures::map_call(a, 1);
    // The region the walk ended in.
    a.push_int(0).op(OpKind::Eq).jz("walked").label("walked");
    fixtures::map_call(a, 2);
    picture_into(a, "bg02", 0);
    a.msg_id(5).ascii("Back from the map.");
    fixtures::click_wait(a, true);
    // Loops back to the first page, so a run can go on for any number of steps.
    a.jmp("top");
  });
}

// Sets up a window with default settings, shows bg01 on layer 0 and waits for one click.
Bytes background_wait_script() {
  return fixtures::scene_script([](MesAssembler& a) {
    fixtures::window_setup(a, {});
    picture_into(a, "bg01", 0);
    fixtures::click_wait(a, false);
  });
}

}  // namespace quorel::testing
