// The review profile numbers its SYSCALL categories its own way and has a
// few services of its own (message window, shake, sprites, XML settings, a
// CFuncExec variant). Shared services go to the default families, each
// counting what it lacks under the number it has in this table.
#include <array>

#include "common/ascii.h"
#include "vm/families.h"
#include "vm/text_vars.h"

namespace quorel {
namespace {

// The message window's sysvars under this profile.
const TextVars kWindow = text_vars(EngineProfile::VarneEngineReview);
constexpr std::int32_t kReviewExecCategory = 29;
constexpr std::int32_t kMaxReviewCategory = 29;
// Wide enough to cover any screen the engine runs at.
constexpr std::int32_t kWholeLayer = 4096;

Result<void, VmError> host_fallback(Vm& vm, const SyscallCall& call, Host& host) {
  HostSyscallResult answer = host.fallback_syscall(call.category, call.subcmd, vm.state.eval_stack);
  vm.apply_host_result(std::move(answer), call.category, call.subcmd);
  return vm_ok();
}

// Cursor to the box's top-left corner and the window layer wiped.
void clear_window_page(Vm& vm, Host& host) {
  VmState& s = vm.state;
  s.set_sysvar(kWindow.cursor_x, VmValue::of_int(s.sysvar_int(kWindow.box_left)));
  s.set_sysvar(kWindow.cursor_y, VmValue::of_int(s.sysvar_int(kWindow.box_top)));
  const std::int32_t layer = s.sysvar_int(kWindow.target_layer);
  if (layer >= 1) {
    host.layer_command(
        LayerCommand{LayerCommand::FillRect{0, 0, kWholeLayer, kWholeLayer, layer, 0, true}});
  }
}

Result<void, VmError> hide_window(Vm& vm, const SyscallCall&, Host& host) {
  host.set_sprite_visible(vm.state.sysvar_int(kWindow.target_layer), false);
  return vm_ok();
}

Result<void, VmError> clear_window(Vm& vm, const SyscallCall&, Host& host) {
  clear_window_page(vm, host);
  return vm_ok();
}

struct Visibility {
  VmValue visible;
};

constexpr ArgRow<Visibility> kShowWindowArgs[] = {{"CFuncMesWnd(2).visible", into<&Visibility::visible>}};

// Only an Int other than 0 shows the window.
void show_window(Vm& vm, const SyscallCall&, Host& host, Visibility& form) {
  host.set_sprite_visible(vm.state.sysvar_int(kWindow.target_layer),
                          form.visible.is_int() && form.visible.to_int() != 0);
}

constexpr SubcommandHandler kMessageWindowTable[] = {
    {0, hide_window},
    {1, clear_window},
    {2, with_args<kShowWindowArgs, show_window>},
};

// The runtime starts a screen shake for CFuncExec sub-command 2; whatever
// it answers, the script gets nothing back and does not wait.
void start_shake(Vm& vm, Host& host) { host.exec_syscall(2, {}, vm.state.active_menu_group, {}); }

Result<void, VmError> shake(Vm& vm, const SyscallCall&, Host& host) {
  start_shake(vm, host);
  return vm_ok();
}

Result<void, VmError> shake_with_args(Vm& vm, const SyscallCall&, Host& host) {
  discard_args(vm, 2);
  start_shake(vm, host);
  return vm_ok();
}

constexpr SubcommandHandler kShakeTable[] = {
    {0, shake},
    {1, shake_with_args},
    {2, shake_with_args},
    {3, shake_with_args},
};

// The size and weight are taken and not used.
constexpr ArgRow<NoFields> kFontSizeArgs[] = {ArgRow<NoFields>{"CFuncFont(1).size"},
                                              ArgRow<NoFields>{"CFuncFont(1).weight"}};

void ignore(Vm&, const SyscallCall&, Host&, NoFields&) {}

constexpr SubcommandHandler kFontTable[] = {
    {0, cfunc_font},
    {1, with_args<kFontSizeArgs, ignore>},
};

constexpr ArgRow<OneInt> kShowSpriteArgs[] = {{"CFuncSprite(10).id", into<&OneInt::value>}};
constexpr ArgRow<OneInt> kHideSpriteArgs[] = {{"CFuncSprite(11).id", into<&OneInt::value>}};
constexpr ArgRow<OneInt> kHideSpriteAgainArgs[] = {{"CFuncSprite(28).id", into<&OneInt::value>}};

// The depth and kind are taken and not used.
constexpr ArgRow<LayerCommand::NewLayer> kNewSpriteArgs[] = {
    {"CFuncSprite(0).id", into<&LayerCommand::NewLayer::layer>},
    {"CFuncSprite(0).w", into<&LayerCommand::NewLayer::width>},
    {"CFuncSprite(0).h", into<&LayerCommand::NewLayer::height>},
    ArgRow<LayerCommand::NewLayer>{"CFuncSprite(0).z"},
    ArgRow<LayerCommand::NewLayer>{"CFuncSprite(0).kind"},
};

constexpr ArgRow<LayerCommand::LoadImage> kLoadSpriteArgs[] = {
    {"CFuncSprite(1).filename", into<&LayerCommand::LoadImage::file_name>},
    {"CFuncSprite(1).id", into<&LayerCommand::LoadImage::layer>},
};

constexpr ArgRow<OneInt> kBlackenSpriteArgs[] = {{"CFuncSprite(2).id", into<&OneInt::value>}};

void blacken_sprite(Vm&, const SyscallCall&, Host& host, OneInt& id) {
  constexpr auto kOpaqueBlack = static_cast<std::int32_t>(0xFF000000u);
  host.layer_command(LayerCommand{
      LayerCommand::FillRect{0, 0, kWholeLayer, kWholeLayer, id.value, kOpaqueBlack, true}});
}

template <std::size_t n>
Result<void, VmError> discard(Vm& vm, const SyscallCall&, Host&) {
  discard_args(vm, n);
  return vm_ok();
}

constexpr ArgRow<NoFields> kDropSpriteIdArgs[] = {ArgRow<NoFields>{"CFuncSprite(16).id"}};

Result<void, VmError> curtain_visible(Vm& vm, const SyscallCall&, Host& host) {
  vm.push_int(host.screen_curtain_visible() ? 1 : 0);
  return vm_ok();
}

constexpr SubcommandHandler kSpriteTable[] = {
    {0, with_args<kNewSpriteArgs, send_layer<LayerCommand::NewLayer>>},
    {1, with_args<kLoadSpriteArgs, load_picture>},
    {2, with_args<kBlackenSpriteArgs, blacken_sprite>},
    {3, cfunc_layer},
    {4, cfunc_layer},
    {5, cfunc_layer},
    {6, cfunc_layer},
    {7, cfunc_layer},
    {8, cfunc_layer},
    {9, cfunc_layer},
    {10, with_args<kShowSpriteArgs, set_sprite_visibility<true>>},
    {11, with_args<kHideSpriteArgs, set_sprite_visibility<false>>},
    {13, discard<2>},
    {16, with_args<kDropSpriteIdArgs, ignore>},
    {17, discard<2>},
    {18, discard<2>},
    {21, discard<3>},
    {24, discard<4>},
    {25, curtain_visible},
    {26, discard<2>},
    {27, discard<2>},
    {28, with_args<kHideSpriteAgainArgs, set_sprite_visibility<false>>},
};

// The settings live in the runtime's settings file under the XML section.
constexpr ArgRow<SettingArgs> kXmlGetArgs[] = {
    {"CFuncXML(0).xpath", into<&SettingArgs::key>},
    {"CFuncXML(0).default", into<&SettingArgs::value>},
};
constexpr ArgRow<SettingArgs> kXmlSetArgs[] = {
    {"CFuncXML(1).xpath", into<&SettingArgs::key>},
    {"CFuncXML(1).value", into<&SettingArgs::value>},
};

template <auto kSettingCall>
void in_xml_section(Vm& vm, const SyscallCall& call, Host& host, SettingArgs& form) {
  form.section = "XML";
  kSettingCall(vm, call, host, form);
}

constexpr SubcommandHandler kXmlTable[] = {
    {0, with_args<kXmlGetArgs, in_xml_section<read_setting>>},
    {1, with_args<kXmlSetArgs, in_xml_section<write_setting>>},
};

Result<void, VmError> redraw(Vm&, const SyscallCall&, Host& host) {
  host.request_redraw();
  return vm_ok();
}

constexpr SubcommandHandler kInputTable[] = {
    {0, cfunc_ui}, {1, cfunc_ui}, {2, cfunc_ui}, {3, cfunc_ui}, {4, redraw},
};

// --- the CFuncExec variant ------------------------------------------------

// Sub-command 12: a picture for the window page, or the page cleared.
void window_page_or_image(Vm& vm, Host& host) {
  const std::vector<VmValue>& stack = vm.state.eval_stack;
  if (stack.size() >= 2 && !stack[stack.size() - 2].is_int()) {
    const std::vector<VmValue> popped = vm.pop_args(2);
    const VmValue& top = popped[0];
    const std::int32_t layer = top.is_int() && top.to_int() != 0 ? top.to_int() : 2;
    load_image_into_layer(vm, host, layer, popped[1].to_text());
    return;
  }
  discard_args(vm, 1);
  clear_window_page(vm, host);
}

// Sub-command 13: how many more arguments each form takes.
constexpr UnusedForm kForms13[] = {
    {0, 4}, {1, 2}, {5, 3}, {6, 2}, {7, 1}, {8, 2}, {9, 2}, {10, 1}, {11, 1}, {12, 3},
};

// Sub-command 14: a mode and a layer pushed in either order.
void mode_and_layer(Vm& vm, Host& host) {
  const std::optional<VmValue> a_value = take_top(vm);
  if (!a_value) return;
  const std::int32_t a = a_value->to_int();
  std::int32_t mode = a;
  std::int32_t layer = 2;
  if (std::optional<VmValue> b_value = take_top(vm)) {
    if (b_value->is_str()) {
      vm.push(std::move(*b_value));
    } else {
      const std::int32_t b = b_value->to_int();
      if (a < 0 || a > 14) {
        vm.push(std::move(*b_value));
      } else if (b == 14) {
        mode = 14;
        layer = a;
      } else if (a == 14) {
        mode = 14;
        layer = b;
      } else {
        mode = b;
        layer = a;
      }
    }
  }
  std::size_t extra = 0;
  switch (mode) {
    case 0:
    case 1:
    case 8:
    case 9:
    case 12:
    case 13:
      extra = 2;
      break;
    case 2:
    case 3:
    case 7:
    case 10:
    case 14:
      extra = 1;
      break;
    default:
      break;
  }
  const std::vector<VmValue> popped = vm.pop_args(extra);
  if (mode != 14) return;
  for (const VmValue& v : popped) {
    if (!v.is_int()) {
      load_image_into_layer(vm, host, layer, v.to_text());
      return;
    }
  }
}

// Sub-command 111 with Int 4: a 228-step cycle per script, 19 groups of 12
// in sysvar 13 and six pairs in sysvar 21. A step restored from a save may
// lie outside the cycle or be negative.
void step_counter(Vm& vm) {
  constexpr std::int32_t kCycle = 228;
  std::int32_t& stored = vm.state.varne_111_step[ascii_lower(vm.state.script_name)];
  const std::int32_t s = ((stored % kCycle) + kCycle) % kCycle;
  stored = (s + 1) % kCycle;
  vm.state.set_sysvar(13, VmValue::of_int((s / 12) % 19));
  vm.state.set_sysvar(17, VmValue::of_int(0));
  vm.state.set_sysvar(21, VmValue::of_int((s / 2) % 6));
}

// A sub-command the variant leaves to CFuncExec; what CFuncExec counts as
// unhandled is counted under this table's number instead.
Result<void, VmError> pass_to_exec(Vm& vm, const SyscallCall& call, Host& host) {
  const auto key = std::make_pair(kExecCategory, call.subcmd);
  auto& counts = vm.state.unhandled_syscalls;
  const auto before_it = counts.find(key);
  const std::optional<std::uint64_t> before =
      before_it == counts.end() ? std::nullopt : std::optional<std::uint64_t>(before_it->second);
  QUOREL_TRY_VOID(cfunc_exec(vm, call, host));
  const auto after_it = counts.find(key);
  const std::uint64_t after = after_it == counts.end() ? 0 : after_it->second;
  if (after > before.value_or(0)) {
    if (before) {
      after_it->second = *before;
    } else {
      counts.erase(after_it);
    }
    vm.count_unhandled(call.category, call.subcmd);
  }
  return vm_ok();
}

Result<void, VmError> page_or_image(Vm& vm, const SyscallCall&, Host& host) {
  window_page_or_image(vm, host);
  return vm_ok();
}

Result<void, VmError> layer_mode(Vm& vm, const SyscallCall&, Host& host) {
  mode_and_layer(vm, host);
  return vm_ok();
}

Result<void, VmError> title_menu_or_zero(Vm& vm, const SyscallCall&, Host& host) {
  discard_args(vm, 1);
  if (vm.next_sets_sysvar18()) {
    vm.title_menu_wait(host, 1);
  } else {
    vm.push_int(0);
  }
  return vm_ok();
}

// The choices of the active menu group, when it has any.
Result<void, VmError> choices_or_discard(Vm& vm, const SyscallCall& call, Host& host) {
  const auto it = vm.state.menu_groups.find(vm.state.active_menu_group);
  if (it != vm.state.menu_groups.end() && !it->second.empty()) return cfunc_exec(vm, call, host);
  discard_args(vm, 3);
  return vm_ok();
}

Result<void, VmError> step_counter_on_4(Vm& vm, const SyscallCall&, Host&) {
  const std::optional<VmValue> v = take_top(vm);
  if (v && v->is_int() && v->to_int() == 4) step_counter(vm);
  return vm_ok();
}

// Int 1 for a script that stores the answer in sysvar 18.
Result<void, VmError> one_for_sysvar18(Vm& vm, const SyscallCall&, Host&) {
  if (vm.next_sets_sysvar18()) vm.push_int(1);
  return vm_ok();
}

Result<void, VmError> discard_then_one_for_sysvar18(Vm& vm, const SyscallCall& call, Host& host) {
  discard_args(vm, 1);
  return one_for_sysvar18(vm, call, host);
}

Result<void, VmError> accept(Vm&, const SyscallCall&, Host&) { return vm_ok(); }

constexpr UnusedForm kForms810[] = {{0, 3, true}, {1, 1}, {10, 1}};

// The first text among the two arguments, when it names a file, is loaded
// into the back buffer.
Result<void, VmError> back_buffer_image(Vm& vm, const SyscallCall&, Host& host) {
  for (const VmValue& v : vm.pop_args(2)) {
    if (v.is_int()) continue;
    std::string text = v.to_text();
    if (text.find('.') != std::string::npos) {
      host.layer_command(LayerCommand{LayerCommand::LoadImage{0, std::move(text)}});
    }
    break;
  }
  return vm_ok();
}

// No thumbnail is made; a script that reads the answer is told it worked.
Result<void, VmError> skip_thumbnail(Vm& vm, const SyscallCall&, Host&) {
  discard_args(vm, 3);
  if (vm.next_instr_matches()) vm.push_int(1);
  return vm_ok();
}

Result<void, VmError> answer_one(Vm& vm, const SyscallCall&, Host&) {
  vm.push_int(1);
  return vm_ok();
}

// In sub-command order; a sub-command missing here goes to CFuncExec.
constexpr SubcommandHandler kExecVariantTable[] = {
    {12, page_or_image},
    {13, drop_form_args<kForms13>},
    {14, layer_mode},
    {18, title_menu_or_zero},
    {19, choices_or_discard},
    {22, discard<2>},
    {41, discard<1>},
    {50, discard<1>},
    {60, discard<1>},
    {111, step_counter_on_4},
    {113, one_for_sysvar18},
    {114, accept},
    {810, drop_form_args<kForms810>},
    {960, discard<1>},
    {989, discard<1>},
    {990, discard<1>},
    {991, discard_then_one_for_sysvar18},
    {992, discard<1>},
    {993, discard<1>},
    {994, discard<1>},
    {995, discard<1>},
    {996, accept},
    {997, discard<1>},
    {998, discard<1>},
    {999, back_buffer_image},
    {1000, discard<1>},
    {1001, discard<1>},
    {1002, discard<1>},
    {1003, discard<3>},
    {1004, discard<1>},
    {1005, accept},
    {1006, discard<4>},
    {1007, discard<2>},
    {1008, discard<2>},
    {1009, skip_thumbnail},
    {1010, discard<1>},
    {2012, discard<2>},
    {2029, answer_one},
};

Result<void, VmError> exec_variant(Vm& vm, const SyscallCall& call, Host& host) {
  if (const SubcommandHandler* row = find_subcommand(kExecVariantTable, call.subcmd)) {
    return row->run(vm, call, host);
  }
  return pass_to_exec(vm, call, host);
}

Result<void, VmError> menu(Vm& vm, const SyscallCall& call, Host&) {
  return vm.menu_group_select(call.subcmd, call.pc);
}

Result<void, VmError> backlog(Vm& vm, const SyscallCall& call, Host&) {
  return vm.cfunc_backlog(call.subcmd, call.pc);
}

template <const auto& table>
Result<void, VmError> own_table(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, table);
}

// A family of the default table reached under this table's numbering; what
// it lacks is counted under `counted_under`.
template <FamilyHandler family, std::int32_t counted_under>
Result<void, VmError> via(Vm& vm, const SyscallCall& call, Host& host) {
  return family(vm, SyscallCall{counted_under, call.subcmd, call.pc}, host);
}

// Families by this profile's category (0..29); the categories without one
// go to the runtime's fallback.
constexpr std::array<FamilyHandler, kMaxReviewCategory + 1> kReviewFamilies = [] {
  std::array<FamilyHandler, kMaxReviewCategory + 1> t{};
  t.fill(host_fallback);
  t[1] = menu;
  t[2] = own_table<kMessageWindowTable>;
  t[3] = own_table<kShakeTable>;
  t[10] = own_table<kFontTable>;
  t[11] = via<cfunc_value, 11>;
  t[12] = via<cfunc_mouse, 12>;
  t[13] = via<cfunc_anime, 13>;
  t[14] = via<cfunc_flag, 14>;
  // The audio family picks the bus from these numbers under this profile.
  t[15] = cfunc_audio;
  t[16] = cfunc_audio;
  t[17] = cfunc_audio;
  t[18] = cfunc_audio;
  t[19] = own_table<kSpriteTable>;
  t[20] = via<cfunc_screen, 20>;
  t[21] = via<cfunc_script, 22>;
  t[22] = backlog;
  t[23] = via<cfunc_movie, 24>;
  t[24] = via<cfunc_onemes, 25>;
  t[25] = own_table<kXmlTable>;
  t[26] = own_table<kInputTable>;
  t[27] = via<cfunc_save, 28>;
  t[28] = via<cfunc_wait, 29>;
  t[kReviewExecCategory] = exec_variant;
  return t;
}();

}  // namespace

Result<void, VmError> syscall_review(Vm& vm, const SyscallCall& call, Host& host) {
  if (call.category < 0 || call.category > kMaxReviewCategory) return host_fallback(vm, call, host);
  return kReviewFamilies[static_cast<std::size_t>(call.category)](vm, call, host);
}

}  // namespace quorel
