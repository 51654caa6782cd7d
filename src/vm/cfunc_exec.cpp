// CFuncExec (0x1F): click waits, the message-window setup, title-menu hooks,
// portraits, the 3D-map commands, thumbnails, flag fills and the scenario
// hooks of particular games. Whatever is not handled here is offered to the
// runtime through Host::exec_syscall.
#include <algorithm>

#include "common/ascii.h"
#include "vm/families.h"
#include "vm/save.h"
#include "vm/save_names.h"
#include "vm/text_vars.h"

namespace quorel {

// Matching ignores case, so "LIBLARY.LIB" matches too.
bool is_library_script_name(std::string_view name) { return ascii_iequals(name, "liblary.lib"); }

// Pops arg_count values before calling the host, so a handler that passes 0 leaves the stack
// untouched. The choices come from the active menu group and are empty when that group is absent.
Result<void, VmError> exec_host_fallback(Vm& vm, std::int32_t subcmd, std::size_t arg_count,
                                         Host& host) {
  const std::vector<VmValue> args = vm.pop_args(arg_count);
  const std::int32_t group = vm.state.active_menu_group;
  std::vector<MenuChoiceInfo> choices;
  if (const auto it = vm.state.menu_groups.find(group); it != vm.state.menu_groups.end()) {
    choices.reserve(it->second.size());
    for (const MenuEntry& e : it->second) choices.push_back({e.choice_id, e.label});
  }
  // Counted under the family's own number whatever table reached it; the
  // review table moves the count to its own category afterwards.
  vm.apply_host_result(host.exec_syscall(subcmd, args, group, choices), kExecCategory, subcmd);
  return vm_ok();
}

namespace {

// False for an empty optional, for a text, and for any other Int.
bool is_int(const std::optional<VmValue>& v, std::int32_t n) {
  return v && v->is_int() && v->to_int() == n;
}

// Texts and Int 0 select a command's first form in several sub-commands.
bool is_text_or_zero(const VmValue& v) { return v.is_str() || v.to_int() == 0; }

// Texts, 0 and negative Ints all give 0.
std::int32_t positive_or_zero(const VmValue& v) {
  return v.is_int() && v.to_int() > 0 ? v.to_int() : 0;
}

// The text layer: its sysvar when that holds an Int of at least 2, else 1.
std::int32_t text_layer(const VmState& s, std::int32_t index) {
  // For example, Int 0 or 1 gives layer 1, Int 5 gives layer 5, and a text gives 1.
  const VmValue v = s.get_sysvar(index);
  return v.is_int() && v.to_int() >= 2 ? v.to_int() : 1;
}

void clear_layer(Vm& vm, Host& host, std::int32_t layer) {
  // The layer has just been wiped, so a text clear still pending would be redundant and is
  // dropped.
  host.layer_command(LayerCommand{LayerCommand::FillRect{0, 0, 4096, 4096, layer, 0, true}});
  vm.state.pending_text_clear = false;
}

// One argument is dropped and Int 0 is pushed as the call's result before the VM waits for a key;
// a page wait only marks the text for clearing.
void click_wait(Vm& vm, bool clear_page) {
  discard_args(vm, 1);
  if (clear_page) vm.state.pending_text_clear = true;
  vm.push_int(0);
  vm.state.wait_state = WaitState::WaitKey{};
}

// Sub-command 10 under the first generation.
void text_layer_clear(Vm& vm, Host& host) {
  // An empty stack ends the call. Otherwise Int 3 drops three more values, Ints 4-6 drop one, and
  // other Ints drop none.
  const std::optional<VmValue> v = take_top(vm);
  if (!v) return;
  if (is_text_or_zero(*v)) {
    clear_layer(vm, host, text_layer(vm.state, 49));
    return;
  }
  switch (v->to_int()) {
    case 3:
      discard_args(vm, 3);
      break;
    case 4:
    case 5:
    case 6:
      discard_args(vm, 1);
      break;
    default:
      break;
  }
}

// Sub-command 12.
void window_setup(Vm& vm, Host& host) {
  const std::optional<VmValue> popped = take_top(vm);
  // An empty stack selects mode 0.
  const std::int32_t mode = popped ? popped->to_int() : 0;
  VmState& s = vm.state;
  const TextVars tv = text_vars(s.profile);
  // An unset screen height counts as 600.
  const std::int32_t height = s.screen_height > 0 ? s.screen_height : 600;
  // For example, a height of 600 gives top 510; heights below 90 put the top at 0.
  const std::int32_t top = height >= 90 ? height - 90 : 0;
  // For example, a width of 800 gives 730, and an unset width also gives 730; the max() keeps
  // right at 126 or more.
  const std::int32_t right = s.screen_width > 0 ? std::max(s.screen_width, 196) - 70 : 730;
  const std::int32_t layer = text_layer(s, tv.target_layer);

  // Writes a box from x 26 to right and from top to height, puts the cursor at the box's top-left
  // corner and stores the chosen layer.
  const auto write_default = [&] {
    s.set_sysvar(tv.box_left, VmValue::of_int(26));
    s.set_sysvar(tv.box_top, VmValue::of_int(top));
    s.set_sysvar(tv.box_right, VmValue::of_int(right));
    s.set_sysvar(tv.box_bottom, VmValue::of_int(height));
    s.set_sysvar(tv.cursor_x, VmValue::of_int(26));
    s.set_sysvar(tv.cursor_y, VmValue::of_int(top));
    s.set_sysvar(tv.target_layer, VmValue::of_int(layer));
  };
  // Sysvars that were never written, so that both edges equal each other, count as no box.
  const auto box_valid = [&] { return s.sysvar_int(tv.box_right) > s.sysvar_int(tv.box_left); };
  const auto cursor_to_box = [&] {
    s.set_sysvar(tv.cursor_x, VmValue::of_int(s.sysvar_int(tv.box_left)));
    s.set_sysvar(tv.cursor_y, VmValue::of_int(s.sysvar_int(tv.box_top)));
  };

  switch (mode) {
    case 0:
      // The first generation always rewrites the default box; later profiles keep a valid box and
      // only move the cursor back into it.
      if (s.profile != EngineProfile::QuorelGen1 && box_valid()) {
        cursor_to_box();
      } else {
        write_default();
      }
      clear_layer(vm, host, layer);
      break;
    case 1:
      if (!box_valid()) write_default();
      // Mode 1 keeps a valid box as it is and only fills one in when needed before showing the
      // layer.
      host.set_sprite_visible(layer, true);
      break;
    case 2:
      // Mode 2 clears and hides the layer; the cursor goes to the box's corner even when that box
      // is invalid.
      host.layer_command(LayerCommand{LayerCommand::FillRect{0, 0, 4096, 4096, layer, 0, true}});
      host.set_sprite_visible(layer, false);
      cursor_to_box();
      s.pending_text_clear = false;
      break;
    default:
      // Other modes have no effect beyond the value that was popped.
      break;
  }
}

using P = PortraitCommand;

constexpr ArgRow<P::Sub5> kPortraitSub5[] = {
    {"CharPortrait(5).ax", into<&P::Sub5::ax>},
    {"CharPortrait(5).an_rmt", into<&P::Sub5::an_rmt>},
    {"CharPortrait(5).param", into<&P::Sub5::param>},
    {"CharPortrait(5).expr_idx", into<&P::Sub5::expr_idx>},
};
constexpr ArgRow<P::Sub6> kPortraitSub6[] = {
    {"CharPortrait(6).param", into<&P::Sub6::param>},
    {"CharPortrait(6).expr_idx", into<&P::Sub6::expr_idx>},
};
constexpr ArgRow<P::Sub7> kPortraitSub7[] = {
    {"CharPortrait(7).param", into<&P::Sub7::param>},
    {"CharPortrait(7).expr_idx", into<&P::Sub7::expr_idx>},
};
constexpr ArgRow<P::Load> kPortraitLoad[] = {{"CharPortrait(8).filename", into<&P::Load::file_name>}};

// The portrait commands by the form number on top of the stack.
constexpr Result<PortraitCommand, VmError> (*kPortraitForms[])(Vm&, std::uint64_t) = {
    bare_command<P, P::Prepare>,
    bare_command<P, P::ShowNow>,
    bare_command<P, P::HideNow>,
    bare_command<P, P::FadeIn>,
    bare_command<P, P::FadeOut>,
    command_from_args<P, kPortraitSub5>,
    command_from_args<P, kPortraitSub6>,
    command_from_args<P, kPortraitSub7>,
    command_from_args<P, kPortraitLoad>,
};

// Sub-command 13 under the first generation without the result idiom; a
// text form prepares like form 0.
Result<void, VmError> char_portrait(Vm& vm, std::uint64_t pc, Host& host) {
  const std::optional<VmValue> v = take_top(vm);
  if (!v) return vm_ok();
  // A text counts as form 0, and Ints outside 0-8 are dropped with no further effect.
  const std::int32_t form = v->is_str() ? 0 : v->to_int();
  if (form < 0 || form >= static_cast<std::int32_t>(std::size(kPortraitForms))) return vm_ok();
  // The chosen row pops its own arguments, and a failure there is passed up to the caller.
  QUOREL_TRY(PortraitCommand command, kPortraitForms[form](vm, pc));
  host.portrait_command(std::move(command));
  return vm_ok();
}

// Sub-commands 17 and 20 under the first generation.
void portrait_hide_with_fade(Vm& vm, Host& host) {
  // An empty stack fades at 16; otherwise an Int of at least 2 is used as it is, and any other
  // value becomes 1.
  std::int32_t speed = 16;
  if (const std::optional<VmValue> v = take_top(vm)) {
    speed = v->is_int() && v->to_int() >= 2 ? v->to_int() : 1;
  }
  // The portrait is hidden first and the fade is sent after it.
  host.portrait_command(PortraitCommand{PortraitCommand::HideNow{}});
  host.transition_command(TransitionCommand{TransitionCommand::Fade{speed}});
}

// What a map sub-command does once its command went out.
enum class MapAfter { Nothing, Position, ShowAnswer, PushAnswerOr0, PushAnswerOrMinus1 };

// The host's optional answer is used only by the after-steps that need it; ShowAnswer stores the
// position, then pushes the answer or, with none, waits on the 3D map.
Result<void, VmError> map_send(Vm& vm, Host& host, Map3dCommand command, MapAfter after) {
  const std::optional<std::int32_t> answer = host.map3d_command(command);
  switch (after) {
    case MapAfter::Nothing:
      break;
    case MapAfter::Position:
      vm.store_map3d_position(host);
      break;
    case MapAfter::ShowAnswer:
      vm.store_map3d_position(host);
      if (answer) {
        vm.push_int(*answer);
      } else {
        vm.state.wait_state = WaitState::Wait3DMap{};
      }
      break;
    case MapAfter::PushAnswerOr0:
      vm.push_int(answer.value_or(0));
      break;
    case MapAfter::PushAnswerOrMinus1:
      vm.push_int(answer.value_or(-1));
      break;
  }
  return vm_ok();
}

// Map sub-command 22: doors opened by story flags 800..802.
void map_door_cells(Vm& vm, Host& host) {
  struct Door {
    std::size_t flag;
    std::int32_t x, y;
  };
  // Each door has a flag index and the x and y of a cell.
  constexpr Door kDoors[] = {{800, 12, 25}, {801, 2, 19}, {802, 1, 17}};
  const Bytes& flags = vm.state.flag8;
  for (const Door& d : kDoors) {
    // Returns instead of continuing: the flags rise from 800 to 802, so once one is past the
    // store, so are the ones after it.
    if (flags.size() <= d.flag) return;
    // Only the exact value 1 opens a door; other non-zero values leave the cell as it is.
    if (flags[d.flag] == 1) {
      host.map3d_command(Map3dCommand{Map3dCommand::SetCellWalkable{d.x, d.y, true}});
    }
  }
}

using M = Map3dCommand;

constexpr ArgRow<M::Load> kMapLoad[] = {{"C3DMap(0).filename", into<&M::Load::file_name>}};
constexpr ArgRow<M::SetPosition> kMapSetPosition[] = {
    {"C3DMap(3).x", into<&M::SetPosition::x>},
    {"C3DMap(3).y", into<&M::SetPosition::y>},
    {"C3DMap(3).dir", into<&M::SetPosition::dir>},
};
constexpr ArgRow<M::SetMoveMode> kMapMoveMode[] = {{"C3DMap(8).mode", into<&M::SetMoveMode::mode>}};
constexpr ArgRow<M::SetCamera> kMapCamera[] = {{"C3DMap(9).height", into<&M::SetCamera::height>}};
constexpr ArgRow<M::MoveTo> kMapMoveTo[] = {
    {"C3DMap(10).x", into<&M::MoveTo::x>},
    {"C3DMap(10).y", into<&M::MoveTo::y>},
    {"C3DMap(10).param", into<&M::MoveTo::param>},
};
// A value of 0 makes the cell walkable.
constexpr ArgRow<M::SetCellWalkable> kMapCell[] = {
    {"C3DMap(11).x", into<&M::SetCellWalkable::x>},
    {"C3DMap(11).y", into<&M::SetCellWalkable::y>},
    {"C3DMap(11).val", zero_into<&M::SetCellWalkable::walkable>},
};
constexpr ArgRow<M::TestCell> kMapTestCell[] = {
    {"C3DMap(12).x", into<&M::TestCell::x>},
    {"C3DMap(12).y", into<&M::TestCell::y>},
};
constexpr ArgRow<M::SetPitch> kMapPitch[] = {{"C3DMap(14).pitch_deg", into<&M::SetPitch::degrees>}};
constexpr ArgRow<M::SetTimeOfDay> kMapTimeOfDay[] = {{"C3DMap(16).tod", into<&M::SetTimeOfDay::code>}};
constexpr ArgRow<M::Nop> kMapNop[] = {{"C3DMap(19).arg", into<&M::Nop::arg>}};
constexpr ArgRow<M::SetSpeed> kMapSpeed[] = {{"C3DMap(20).speed", into<&M::SetSpeed::speed>}};
constexpr ArgRow<M::SetPitchPercent> kMapPitchPercent[] = {
    {"C3DMap(21).pitch", into<&M::SetPitchPercent::pitch>}};

// take pops and builds the command, and after says what happens with the host's answer.
struct MapForm {
  Result<Map3dCommand, VmError> (*take)(Vm&, std::uint64_t);
  MapAfter after;
};

// The map commands by the form number on top of the stack (a text picks 0).
constexpr MapForm kMapForms[] = {
    {command_from_args<M, kMapLoad>, MapAfter::Position},
    {bare_command<M, M::Show>, MapAfter::ShowAnswer},
    {bare_command<M, M::Clear>, MapAfter::Nothing},
    {command_from_args<M, kMapSetPosition>, MapAfter::Position},
    {bare_command<M, M::StepForward>, MapAfter::Position},
    {bare_command<M, M::StepBack>, MapAfter::Position},
    {bare_command<M, M::TurnLeft>, MapAfter::Position},
    {bare_command<M, M::TurnRight>, MapAfter::Position},
    {command_from_args<M, kMapMoveMode>, MapAfter::Nothing},
    {command_from_args<M, kMapCamera>, MapAfter::Position},
    {command_from_args<M, kMapMoveTo>, MapAfter::Position},
    {command_from_args<M, kMapCell>, MapAfter::Nothing},
    {command_from_args<M, kMapTestCell>, MapAfter::PushAnswerOr0},
    {bare_command<M, M::CheckRegion>, MapAfter::PushAnswerOrMinus1},
    {command_from_args<M, kMapPitch>, MapAfter::Position},
    {bare_command<M, M::ResetPitch>, MapAfter::Position},
    {command_from_args<M, kMapTimeOfDay>, MapAfter::Nothing},
    {bare_command<M, M::EnableView>, MapAfter::Nothing},
    {bare_command<M, M::DisableView>, MapAfter::Nothing},
    {command_from_args<M, kMapNop>, MapAfter::Nothing},
    {command_from_args<M, kMapSpeed>, MapAfter::Nothing},
    {command_from_args<M, kMapPitchPercent>, MapAfter::Position},
};
// Handled before the range check, since kMapForms has exactly 22 rows (forms 0-21).
constexpr std::int32_t kMapDoorForm = 22;

// Sub-command 15 under the first generation.
Result<void, VmError> c3d_map(Vm& vm, std::uint64_t pc, Host& host) {
  const std::optional<VmValue> v = take_top(vm);
  if (!v) return vm_ok();
  // Both a text and Int 0 select form 0, the map load.
  const std::int32_t form = is_text_or_zero(*v) ? 0 : v->to_int();
  if (form == kMapDoorForm) {
    map_door_cells(vm, host);
    return vm_ok();
  }
  if (form < 0 || form >= static_cast<std::int32_t>(std::size(kMapForms))) return vm_ok();
  const MapForm& row = kMapForms[form];
  QUOREL_TRY(Map3dCommand command, row.take(vm, pc));
  return map_send(vm, host, std::move(command), row.after);
}

// Sub-command 1009: a save thumbnail of the screen as "thmNNN".
struct ThumbnailArgs {
  // Kept as a VmValue so that a text width goes through positive_or_zero and reads as 0.
  VmValue w;
  std::int32_t h = 0;
  std::int32_t slot = 0;
};

constexpr ArgRow<ThumbnailArgs> kThumbnailArgs[] = {
    {"CFuncExec(0x3F1).w", into<&ThumbnailArgs::w>},
    {"CFuncExec(0x3F1).h", into<&ThumbnailArgs::h>},
    {"CFuncExec(0x3F1).slot", into<&ThumbnailArgs::slot>},
};

Result<void, VmError> save_thumbnail(Vm&, const SyscallCall&, Host& host, ThumbnailArgs& args) {
  // Negative sizes become 0, so the unsigned casts never wrap.
  const auto width = static_cast<std::uint32_t>(positive_or_zero(args.w));
  const auto height = static_cast<std::uint32_t>(std::max(args.h, 0));
  const std::int32_t slot = args.slot;
  std::optional<Bytes> picture = host.capture_screen(width, height);
  // A failed capture or thumbnail ends the call without any result for the script.
  if (!picture) return vm_ok();
  Result<Thumbnail, VmError> thumb = Thumbnail::create(width, height, std::move(*picture));
  if (!thumb) return vm_ok();
  // The file name comes from the slot, through script_file_number and thumbnail_file_name.
  host.write_save_file(thumbnail_file_name(script_file_number(slot)), thumb.value().pixels);
  return vm_ok();
}

// Sub-command 510: fills a range of one flag store without growing it.
void flag_fill(Vm& vm) {
  // Pops in the order mode, start, end and fill; a missing mode, start or end ends the call, and a
  // missing fill counts as 0.
  const std::optional<VmValue> mode_value = take_top(vm);
  if (!mode_value) return;
  const std::int32_t mode = mode_value->to_int();
  const std::optional<VmValue> start_value = take_top(vm);
  if (!start_value) return;
  const std::int32_t start = positive_or_zero(*start_value);
  const std::optional<VmValue> end_value = take_top(vm);
  if (!end_value) return;
  const std::int32_t end = positive_or_zero(*end_value);
  const std::optional<VmValue> fill_value = take_top(vm);
  const std::int32_t fill = fill_value ? fill_value->to_int() : 0;
  // An empty or reversed range changes nothing.
  if (end <= start) return;
  const auto fill_range = [&](auto& store, auto value) {
    // The end is clamped to the store's size, so the store never grows. For example, with 1000
    // flag8 entries, start 990 and end 2000 fill entries 990-999.
    const auto last = std::min<std::size_t>(static_cast<std::size_t>(end), store.size());
    for (auto i = static_cast<std::size_t>(start); i < last; ++i) store[i] = value;
  };
  switch (mode) {
    case 0:
      // The fill is truncated to the store's width, so a fill of 300 stores 44 in flag8.
      fill_range(vm.state.flag8, static_cast<std::uint8_t>(fill));
      break;
    case 1:
      fill_range(vm.state.flag16, static_cast<std::uint16_t>(fill));
      break;
    case 2:
      fill_range(vm.state.globals, VmValue::of_int(fill));
      break;
    default:
      break;
  }
}

// Sub-command 110 with Int 4: the move-panel animation cycles 3, 9, 9999 per
// script. A step restored from a save may lie outside the cycle.
void panel_step(Vm& vm) {
  // The step is kept per lowercased script name, and operator[] starts a new script at 0.
  std::uint64_t& step = vm.state.movepanel_step[ascii_lower(vm.state.script_name)];
  const std::uint64_t s = step % 3;
  // For example, step 0 pushes 3 and stores 1, and step 2 pushes 9999 and stores 0; a restored
  // step of 7 gives 7 % 3 = 1, pushes 9 and stores 2.
  step = (s + 1) % 3;
  constexpr std::int32_t kPanel[] = {3, 9, 9999};
  vm.push_int(kPanel[s]);
}

// Sub-command 160: the scenario that follows the current one.
void next_scenario(Vm& vm) {
  // The name is compared in lower case.
  const std::string name = ascii_lower(vm.state.script_name);
  std::string_view next;
  // pro_am.mes is tested first, and any other name that contains "ed" goes to main.mes.
  if (name == "pro_am.mes") {
    next = "pro_pm.mes";
  } else if (name.find("ed") != std::string::npos || name.find("end") != std::string::npos) {
    next = "main.mes";
  } else {
    // The first call gives Tal00.mes and every later one gives oru_end.mes; the counter stops at
    // UINT64_MAX instead of wrapping to 0.
    std::uint64_t& step = vm.state.fob_schedule_step;
    next = step == 0 ? "Tal00.mes" : "oru_end.mes";
    if (step != UINT64_MAX) ++step;
  }
  vm.push(VmValue::of_str(next));
}

// Sub-commands 13 and 18 with a stored result: the title menu, offered with
// the choice id the script compares against (1 when it compares none).
void title_menu_from_idiom(Vm& vm, Host& host, bool answer_directly) {
  discard_args(vm, 1);
  // find_sysvar18_compare supplies the choice id, and 1 is used when it finds none.
  const std::int32_t choice = vm.find_sysvar18_compare().value_or(1);
  // With answer_directly the choice is pushed as the result with no menu and no wait.
  if (answer_directly) {
    vm.push_int(choice);
  } else {
    vm.title_menu_wait(host, choice);
  }
}

// Sub-command 110: the title menu when the script stores its answer in
// sysvar 18, else a form picked by the value on top (Int 4 steps the move
// panel).
Result<void, VmError> title_menu_or_panel(Vm& vm, const SyscallCall&, Host& host) {
  // When the next step stores sysvar 18, the form value on top is dropped and the title menu opens
  // with choice 1.
  if (vm.next_sets_sysvar18()) {
    discard_args(vm, 1);
    vm.title_menu_wait(host, 1);
    return vm_ok();
  }
  const std::optional<VmValue> v = take_top(vm);
  if (!v) return vm_ok();
  // A text or 0 drops two more values.
  if (is_text_or_zero(*v)) {
    discard_args(vm, 2);
    return vm_ok();
  }
  switch (const std::int32_t n = v->to_int()) {
    case 3:
    case 13:
      discard_args(vm, 2);
      break;
    case 4:
      panel_step(vm);
      break;
    case 10:
    case 24:
      discard_args(vm, 3);
      break;
    default:
      // Ints 5-9 and 26 drop one value, and any other Int drops none.
      if ((n >= 5 && n <= 9) || n == 26) discard_args(vm, 1);
      break;
  }
  return vm_ok();
}

bool first_generation(const Vm& vm) { return vm.state.profile == EngineProfile::QuorelGen1; }

// Sub-commands that take `n` arguments the engine has no use for.
template <std::size_t n>
Result<void, VmError> discard(Vm& vm, const SyscallCall&, Host&) {
  discard_args(vm, n);
  return vm_ok();
}

// Sub-commands the runtime answers, offered with up to `n` popped values.
template <std::size_t n>
Result<void, VmError> offer_to_host(Vm& vm, const SyscallCall& call, Host& host) {
  return exec_host_fallback(vm, call.subcmd, n, host);
}

// Pops nothing and pushes nothing.
Result<void, VmError> accept(Vm&, const SyscallCall&, Host&) { return vm_ok(); }

Result<void, VmError> page_click_wait(Vm& vm, const SyscallCall&, Host&) {
  click_wait(vm, true);
  return vm_ok();
}

Result<void, VmError> line_click_wait(Vm& vm, const SyscallCall&, Host&) {
  click_wait(vm, false);
  return vm_ok();
}

// Int 0 for a script that stores the answer in sysvar 18.
Result<void, VmError> zero_for_sysvar18(Vm& vm, const SyscallCall&, Host&) {
  if (vm.next_sets_sysvar18()) vm.push_int(0);
  return vm_ok();
}

Result<void, VmError> clear_text_layer(Vm& vm, const SyscallCall& call, Host& host) {
  // Only the first generation with a value on the stack clears locally; otherwise the host gets
  // the call with no arguments.
  if (first_generation(vm) && !vm.state.eval_stack.empty()) {
    text_layer_clear(vm, host);
    return vm_ok();
  }
  return exec_host_fallback(vm, call.subcmd, 0, host);
}

Result<void, VmError> setup_window(Vm& vm, const SyscallCall&, Host& host) {
  window_setup(vm, host);
  return vm_ok();
}

Result<void, VmError> title_menu_or_portrait(Vm& vm, const SyscallCall& call, Host& host) {
  if (vm.next_sets_sysvar18()) {
    title_menu_from_idiom(vm, host, false);
    return vm_ok();
  }
  // The first generation reads a portrait form; later profiles offer 11 values to the host.
  if (first_generation(vm)) return char_portrait(vm, call.pc, host);
  return exec_host_fallback(vm, call.subcmd, 11, host);
}

Result<void, VmError> map_3d(Vm& vm, const SyscallCall& call, Host& host) {
  if (first_generation(vm)) return c3d_map(vm, call.pc, host);
  return exec_host_fallback(vm, call.subcmd, 1, host);
}

Result<void, VmError> hide_portrait(Vm& vm, const SyscallCall& call, Host& host) {
  if (first_generation(vm)) {
    portrait_hide_with_fade(vm, host);
    return vm_ok();
  }
  return exec_host_fallback(vm, call.subcmd, 0, host);
}

// The library script asks for the title menu and takes the answer itself.
Result<void, VmError> title_menu_hook(Vm& vm, const SyscallCall& call, Host& host) {
  const bool in_library = is_library_script_name(vm.state.script_name);
  // The library script gets the choice pushed directly; another script that stores into sysvar 18
  // waits on the menu.
  if (in_library || vm.next_sets_sysvar18()) {
    title_menu_from_idiom(vm, host, in_library);
    return vm_ok();
  }
  return exec_host_fallback(vm, call.subcmd, 1, host);
}

Result<void, VmError> zero_or_discard(Vm& vm, const SyscallCall&, Host&) {
  if (vm.next_sets_sysvar18()) {
    vm.push_int(0);
  } else {
    discard_args(vm, 1);
  }
  return vm_ok();
}

// Clears bit 0x8000 of the text-mode sysvar (a text sysvar reads as 0).
Result<void, VmError> clear_text_mode_bit(Vm& vm, const SyscallCall&, Host&) {
  const std::int32_t index = vm.state.text_mode_index();
  const VmValue mode = vm.state.get_sysvar(index);
  // For example, 0x8003 becomes 3, and a text sysvar is replaced by Int 0.
  const std::int32_t cleared = mode.is_int() ? (mode.to_int() & ~0x8000) : 0;
  vm.state.set_sysvar(index, VmValue::of_int(cleared));
  return vm_ok();
}

// 10 when sysvar 15 holds 3, else 1, for a script that stores the answer.
Result<void, VmError> skip_level(Vm& vm, const SyscallCall& call, Host& host) {
  if (vm.next_sets_sysvar18()) {
    discard_args(vm, 1);
    // A text in sysvar 15 never equals Int 3, so it gives 1.
    vm.push_int(vm.state.get_sysvar(15) == VmValue::of_int(3) ? 10 : 1);
    return vm_ok();
  }
  // When next_instr_matches holds, the host gets the call with nothing popped; otherwise one value
  // is dropped.
  if (vm.next_instr_matches()) return exec_host_fallback(vm, call.subcmd, 0, host);
  discard_args(vm, 1);
  return vm_ok();
}

// The two arguments are not used.
Result<void, VmError> title_menu(Vm& vm, const SyscallCall&, Host& host) {
  discard_args(vm, 2);
  vm.title_menu_wait(host, 1);
  return vm_ok();
}

Result<void, VmError> title_menu_or_answer(Vm& vm, const SyscallCall&, Host& host) {
  // The value is popped before the sysvar 18 test, so it is consumed in every case.
  const std::optional<VmValue> v = take_top(vm);
  if (!vm.next_sets_sysvar18()) {
    vm.push_int(0);
  } else if (!v || is_text_or_zero(*v)) {
    // An empty stack, a text or 0 opens the menu with choice 3; any other value pushes 1.
    vm.title_menu_wait(host, 3);
  } else {
    vm.push_int(1);
  }
  return vm_ok();
}

// Int 1 counts a title call and sets sysvar 18.
Result<void, VmError> count_title_call(Vm& vm, const SyscallCall&, Host& host) {
  const std::optional<VmValue> v = take_top(vm);
  if (!v) return vm_ok();
  // One more value is dropped whatever the first one was.
  discard_args(vm, 1);
  // Only Int 1 counts; Int 0, other Ints and texts change nothing.
  if (is_int(v, 1)) {
    host.bump_title_counter();
    vm.state.set_sysvar(18, VmValue::of_int(1));
  }
  return vm_ok();
}

Result<void, VmError> scenario_after(Vm& vm, const SyscallCall&, Host&) {
  discard_args(vm, 1);
  next_scenario(vm);
  return vm_ok();
}

Result<void, VmError> fill_flags(Vm& vm, const SyscallCall&, Host&) {
  flag_fill(vm);
  return vm_ok();
}

// Drops `n` arguments and answers Int 0.
template <std::size_t n>
Result<void, VmError> discard_and_answer_zero(Vm& vm, const SyscallCall&, Host&) {
  discard_args(vm, n);
  vm.push_int(0);
  return vm_ok();
}

constexpr UnusedForm kForms528[] = {{0, 4}, {9, 4}};
constexpr UnusedForm kForms612[] = {{0, 5}, {1, 0, true}};
constexpr UnusedForm kForms1011[] = {{10, 1}};

// In sub-command order; a sub-command missing here goes to the runtime with
// no argument.
constexpr SubcommandHandler kExecTable[] = {
    {0, page_click_wait},
    {1, line_click_wait},
    {5, zero_for_sysvar18},
    {6, accept},
    {10, clear_text_layer},
    {12, setup_window},
    {13, title_menu_or_portrait},
    {15, map_3d},
    {17, hide_portrait},
    {18, title_menu_hook},
    {20, hide_portrait},
    {22, zero_or_discard},
    {23, offer_to_host<3>},
    {24, accept},
    {25, clear_text_mode_bit},
    {26, skip_level},
    {27, offer_to_host<1>},
    {28, offer_to_host<1>},
    {29, offer_to_host<1>},
    {30, offer_to_host<1>},
    {31, offer_to_host<1>},
    {32, title_menu},
    {33, offer_to_host<1>},
    {37, discard<1>},
    {38, offer_to_host<1>},
    {39, offer_to_host<1>},
    {40, title_menu_or_answer},
    {50, discard<1>},
    {100, count_title_call},
    {110, title_menu_or_panel},
    {120, accept},
    {130, accept},
    {160, scenario_after},
    {170, discard<1>},
    {200, accept},
    {210, discard<1>},
    {214, offer_to_host<1>},
    {310, zero_for_sysvar18},
    {320, zero_for_sysvar18},
    {330, zero_for_sysvar18},
    {340, zero_for_sysvar18},
    {450, discard<1>},
    {500, accept},
    {510, fill_flags},
    {511, discard_and_answer_zero<1>},
    {512, accept},
    {520, discard<1>},
    {524, discard<3>},
    {525, discard_and_answer_zero<2>},
    {528, drop_form_args<kForms528>},
    {600, discard<1>},
    {612, drop_form_args<kForms612>},
    {1009, with_args<kThumbnailArgs, save_thumbnail>},
    {1010, discard<1>},
    {1011, drop_form_args<kForms1011>},
};

}  // namespace

// A sub-command with no row in the table goes to the host with no values popped.
Result<void, VmError> cfunc_exec(Vm& vm, const SyscallCall& call, Host& host) {
  if (const SubcommandHandler* row = find_subcommand(kExecTable, call.subcmd)) {
    return row->run(vm, call, host);
  }
  return exec_host_fallback(vm, call.subcmd, 0, host);
}

}  // namespace quorel
