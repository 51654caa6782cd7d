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

// A family of the default table, reached under this table's numbering.
Result<void, VmError> via(FamilyHandler family, Vm& vm, const SyscallCall& call, Host& host,
                          std::int32_t counted_under) {
  return family(vm, SyscallCall{counted_under, call.subcmd, call.pc}, host);
}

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

Result<void, VmError> message_window(Vm& vm, const SyscallCall& call, Host& host) {
  const std::int32_t window = vm.state.sysvar_int(kWindow.target_layer);
  switch (call.subcmd) {
    case 0:
      host.set_sprite_visible(window, false);
      return vm_ok();
    case 1:
      clear_window_page(vm, host);
      return vm_ok();
    case 2: {
      QUOREL_TRY(const VmValue v, vm.pop_value("CFuncMesWnd(2).visible", call.pc));
      host.set_sprite_visible(window, v.is_int() && v.to_int() != 0);
      return vm_ok();
    }
    default:
      vm.count_unhandled(call.category, call.subcmd);
      return vm_ok();
  }
}

// The runtime starts a screen shake for CFuncExec sub-command 2; whatever
// it answers, the script gets nothing back and does not wait.
Result<void, VmError> shake(Vm& vm, const SyscallCall& call, Host& host) {
  if (call.subcmd < 0 || call.subcmd > 3) {
    vm.count_unhandled(call.category, call.subcmd);
    return vm_ok();
  }
  if (call.subcmd != 0) discard_args(vm, 2);
  host.exec_syscall(2, {}, vm.state.active_menu_group, {});
  return vm_ok();
}

Result<void, VmError> fonts(Vm& vm, const SyscallCall& call, Host& host) {
  if (call.subcmd == 0) return cfunc_font(vm, call, host);
  if (call.subcmd == 1) {
    SyscallArgs args(vm, call.pc);
    QUOREL_TRY_VOID(args.int_arg("CFuncFont(1).size"));
    QUOREL_TRY_VOID(args.int_arg("CFuncFont(1).weight"));
    return vm_ok();
  }
  vm.count_unhandled(call.category, call.subcmd);
  return vm_ok();
}

Result<void, VmError> sprite_visibility(Vm& vm, const SyscallCall& call, Host& host,
                                        std::string_view label, bool visible) {
  QUOREL_TRY(const std::int32_t id, vm.pop_int(label, call.pc));
  host.set_sprite_visible(id, visible);
  return vm_ok();
}

Result<void, VmError> sprites(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallArgs args(vm, call.pc);
  switch (call.subcmd) {
    case 0: {
      QUOREL_TRY(const std::int32_t id, args.int_arg("CFuncSprite(0).id"));
      QUOREL_TRY(const std::int32_t w, args.int_arg("CFuncSprite(0).w"));
      QUOREL_TRY(const std::int32_t h, args.int_arg("CFuncSprite(0).h"));
      QUOREL_TRY_VOID(args.int_arg("CFuncSprite(0).z"));
      QUOREL_TRY_VOID(args.int_arg("CFuncSprite(0).kind"));
      host.layer_command(LayerCommand{LayerCommand::NewLayer{w, h, id}});
      return vm_ok();
    }
    case 1: {
      QUOREL_TRY(std::string name, args.text_arg("CFuncSprite(1).filename"));
      QUOREL_TRY(const std::int32_t id, args.int_arg("CFuncSprite(1).id"));
      load_image_into_layer(vm, host, id, std::move(name));
      return vm_ok();
    }
    case 2: {
      QUOREL_TRY(const std::int32_t id, args.int_arg("CFuncSprite(2).id"));
      constexpr auto kOpaqueBlack = static_cast<std::int32_t>(0xFF000000u);
      host.layer_command(LayerCommand{
          LayerCommand::FillRect{0, 0, kWholeLayer, kWholeLayer, id, kOpaqueBlack, true}});
      return vm_ok();
    }
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      return cfunc_layer(vm, call, host);
    case 10:
      return sprite_visibility(vm, call, host, "CFuncSprite(10).id", true);
    case 11:
      return sprite_visibility(vm, call, host, "CFuncSprite(11).id", false);
    case 28:
      return sprite_visibility(vm, call, host, "CFuncSprite(28).id", false);
    case 16:
      discard_args(vm, 1);
      return vm_ok();
    case 13:
    case 17:
    case 18:
    case 26:
    case 27:
      discard_args(vm, 2);
      return vm_ok();
    case 21:
      discard_args(vm, 3);
      return vm_ok();
    case 24:
      discard_args(vm, 4);
      return vm_ok();
    case 25:
      vm.push_int(host.screen_curtain_visible() ? 1 : 0);
      return vm_ok();
    default:
      vm.count_unhandled(call.category, call.subcmd);
      return vm_ok();
  }
}

Result<void, VmError> xml_settings(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallArgs args(vm, call.pc);
  switch (call.subcmd) {
    case 0: {
      QUOREL_TRY(const std::string key, args.text_arg("CFuncXML(0).xpath"));
      QUOREL_TRY(const VmValue fallback, args.value_arg("CFuncXML(0).default"));
      vm.push(host.ini_get("XML", key, fallback));
      return vm_ok();
    }
    case 1: {
      QUOREL_TRY(const std::string key, args.text_arg("CFuncXML(1).xpath"));
      QUOREL_TRY(VmValue value, args.value_arg("CFuncXML(1).value"));
      host.ini_set("XML", key, std::move(value));
      return vm_ok();
    }
    default:
      vm.count_unhandled(call.category, call.subcmd);
      return vm_ok();
  }
}

Result<void, VmError> input(Vm& vm, const SyscallCall& call, Host& host) {
  if (call.subcmd >= 0 && call.subcmd <= 3) return cfunc_ui(vm, call, host);
  if (call.subcmd == 4) {
    host.request_redraw();
    return vm_ok();
  }
  vm.count_unhandled(call.category, call.subcmd);
  return vm_ok();
}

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
void consume_by_form(Vm& vm) {
  const std::optional<VmValue> v = take_top(vm);
  if (!v) return;
  constexpr std::array<std::size_t, 13> kArgs{4, 2, 0, 0, 0, 3, 2, 1, 2, 2, 1, 1, 3};
  std::size_t n = 0;
  if (v->is_str()) {
    n = 4;
  } else if (v->to_int() >= 0 && v->to_int() <= 12) {
    n = kArgs[static_cast<std::size_t>(v->to_int())];
  }
  discard_args(vm, n);
}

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
  const auto key = std::make_pair(EXEC_CATEGORY, call.subcmd);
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

Result<void, VmError> exec_variant(Vm& vm, const SyscallCall& call, Host& host) {
  switch (call.subcmd) {
    case 12:
      window_page_or_image(vm, host);
      return vm_ok();
    case 13:
      consume_by_form(vm);
      return vm_ok();
    case 14:
      mode_and_layer(vm, host);
      return vm_ok();
    case 18:
      discard_args(vm, 1);
      if (vm.next_sets_sysvar18()) {
        vm.title_menu_wait(host, 1);
      } else {
        vm.push_int(0);
      }
      return vm_ok();
    case 19: {
      const auto it = vm.state.menu_groups.find(vm.state.active_menu_group);
      if (it != vm.state.menu_groups.end() && !it->second.empty()) {
        return cfunc_exec(vm, call, host);
      }
      discard_args(vm, 3);
      return vm_ok();
    }
    case 22:
    case 1007:
    case 1008:
    case 2012:
      discard_args(vm, 2);
      return vm_ok();
    case 41:
    case 50:
    case 60:
    case 960:
    case 989:
    case 990:
    case 992:
    case 993:
    case 994:
    case 995:
    case 997:
    case 998:
    case 1000:
    case 1001:
    case 1002:
    case 1004:
    case 1010:
      discard_args(vm, 1);
      return vm_ok();
    case 1003:
      discard_args(vm, 3);
      return vm_ok();
    case 1006:
      discard_args(vm, 4);
      return vm_ok();
    case 111: {
      const std::optional<VmValue> v = take_top(vm);
      if (v && v->is_int() && v->to_int() == 4) step_counter(vm);
      return vm_ok();
    }
    case 991:
      discard_args(vm, 1);
      [[fallthrough]];
    case 113:
      if (vm.next_sets_sysvar18()) vm.push_int(1);
      return vm_ok();
    case 114:
    case 996:
    case 1005:
      return vm_ok();
    case 810: {
      const std::optional<VmValue> v = take_top(vm);
      if (!v) return vm_ok();
      if (v->is_str() || v->to_int() == 0) {
        discard_args(vm, 3);
        vm.push_int(0);
      } else if (v->to_int() == 1 || v->to_int() == 10) {
        discard_args(vm, 1);
      }
      return vm_ok();
    }
    case 999: {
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
    case 1009:
      discard_args(vm, 3);
      if (vm.next_instr_matches()) vm.push_int(1);
      return vm_ok();
    case 2029:
      vm.push_int(1);
      return vm_ok();
    default:
      return pass_to_exec(vm, call, host);
  }
}

}  // namespace

Result<void, VmError> syscall_review(Vm& vm, const SyscallCall& call, Host& host) {
  if (call.category < 1 || call.category > kMaxReviewCategory) return host_fallback(vm, call, host);
  switch (call.category) {
    case 1:
      return vm.menu_group_select(call.subcmd, call.pc);
    case 2:
      return message_window(vm, call, host);
    case 3:
      return shake(vm, call, host);
    case 10:
      return fonts(vm, call, host);
    case 11:
      return via(cfunc_value, vm, call, host, 11);
    case 12:
      return via(cfunc_mouse, vm, call, host, 12);
    case 13:
      return via(cfunc_anime, vm, call, host, 13);
    case 14:
      return via(cfunc_flag, vm, call, host, 14);
    case 15:
    case 16:
    case 17:
    case 18:
      // The audio family picks the bus from these numbers under this profile.
      return via(cfunc_audio, vm, call, host, call.category);
    case 19:
      return sprites(vm, call, host);
    case 20:
      return via(cfunc_screen, vm, call, host, 20);
    case 21:
      return via(cfunc_script, vm, call, host, 22);
    case 22:
      return vm.cfunc_backlog(call.subcmd, call.pc);
    case 23:
      return via(cfunc_movie, vm, call, host, 24);
    case 24:
      return via(cfunc_onemes, vm, call, host, 25);
    case 25:
      return xml_settings(vm, call, host);
    case 26:
      return input(vm, call, host);
    case 27:
      return via(cfunc_save, vm, call, host, 28);
    case 28:
      return via(cfunc_wait, vm, call, host, 29);
    case kReviewExecCategory:
      return exec_variant(vm, call, host);
    default:  // 4..9
      return host_fallback(vm, call, host);
  }
}

}  // namespace quorel
