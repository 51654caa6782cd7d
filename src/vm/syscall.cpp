// SYSCALL: pops (category, sub-command) and hands the call to its family.
#include <array>
#include <cstdio>
#include <string>

#include "vm/families.h"

namespace quorel {
namespace {

constexpr std::int32_t kMenuCategory = 0x01;
constexpr std::int32_t kLastCategory = 0x20;

Result<void, VmError> menu_family(Vm& vm, const SyscallCall& call, Host&) {
  return vm.menu_group_select(call.subcmd, call.pc);
}

Result<void, VmError> backlog_family(Vm& vm, const SyscallCall& call, Host&) {
  return vm.cfunc_backlog(call.subcmd, call.pc);
}

// Families by category (0x00..0x20). An empty slot counts the call as
// unhandled; each family lives in its own source file with its own
// sub-command table.
constexpr std::array<FamilyHandler, kLastCategory + 1> kFamilies = [] {
  // Value-initialised, so every category not assigned below holds a null handler, which syscall
  // treats as unhandled.
  std::array<FamilyHandler, kLastCategory + 1> t{};
  t[kMenuCategory] = menu_family;
  t[0x0A] = cfunc_font;
  t[0x0B] = cfunc_value;
  t[0x0C] = cfunc_mouse;
  t[0x0D] = cfunc_anime;
  t[0x0E] = cfunc_flag;
  // Categories 0x0F to 0x11 share one handler, which can tell them apart by the category carried
  // in the SyscallCall.
  t[0x0F] = cfunc_audio;
  t[0x10] = cfunc_audio;
  t[0x11] = cfunc_audio;
  t[0x12] = cfunc_file;
  t[0x13] = cfunc_layer;
  t[0x14] = cfunc_sprite;
  t[0x15] = cfunc_screen;
  t[0x16] = cfunc_script;
  t[kBackLogCategory] = backlog_family;
  t[0x18] = cfunc_movie;
  t[0x19] = cfunc_onemes;
  t[0x1A] = cfunc_ini;
  t[0x1B] = cfunc_ui;
  t[0x1C] = cfunc_save;
  t[0x1D] = cfunc_wait;
  t[0x1E] = cfunc_trans;
  t[kExecCategory] = cfunc_exec;
  t[0x20] = cfunc_3d;
  return t;
}();

}  // namespace

// The widest possible text is 31 characters, so the 48-byte buffer never truncates. For example,
// category 0x0A with sub-command 3 gives "SYSCALL(0x0a:3)", and category -1 prints as ffffffff.
std::string syscall_trace_text(std::int32_t category, std::int32_t subcmd) {
  char text[48];
  const int n = std::snprintf(text, sizeof text, "SYSCALL(0x%02x:%d)",
                              static_cast<unsigned>(static_cast<std::uint32_t>(category)),
                              static_cast<int>(subcmd));
  return std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The category is popped before the sub-command, so the script pushes the sub-command first. If
// the second pop underflows, the category stays popped and nothing is traced.
Result<void, VmError> Vm::syscall(std::uint64_t pc, Host& host) {
  QUOREL_TRY(const std::int32_t category, pop_int("SYSCALL.category", pc));
  QUOREL_TRY(const std::int32_t subcmd, pop_int("SYSCALL.subcmd", pc));
  trace.mark_syscall(category, subcmd);
  const SyscallCall call{category, subcmd, pc};
  // The review profile skips this table and its range check, and dispatches with its own
  // numbering.
  if (state.profile == EngineProfile::VarneEngineReview) return syscall_review(*this, call, host);
  if (category >= 0 && category <= kLastCategory) {
    if (const FamilyHandler family = kFamilies[static_cast<std::size_t>(category)]) {
      return family(*this, call, host);
    }
  }
  count_unhandled(category, subcmd);
  return vm_ok();
}

// A Handled answer pushes its value only when it has one, and a Wait answer replaces the wait
// state. Any other answer is counted as unhandled.
void Vm::apply_host_result(HostSyscallResult result, std::int32_t category, std::int32_t subcmd) {
  if (auto* handled = std::get_if<HostSyscallResult::Handled>(&result.value)) {
    if (handled->value) push(std::move(*handled->value));
  } else if (auto* wait = std::get_if<HostSyscallResult::Wait>(&result.value)) {
    state.wait_state = std::move(wait->state);
  } else {
    count_unhandled(category, subcmd);
  }
}

Result<void, VmError> Vm::menu_group_select(std::int32_t subcmd, std::uint64_t pc) {
  if (subcmd == 0) {
    QUOREL_TRY(const std::int32_t group, pop_int("MenuGroupSelect(0)", pc));
    state.active_menu_group = group;
    // operator[] creates the group if it is absent, so selecting a group always leaves it present
    // and empty.
    state.menu_groups[group].clear();
    return vm_ok();
  }
  if (subcmd == 2 && state.profile == EngineProfile::VarneEngineReview) {
    WaitState::WaitSelect wait;
    wait.group_id = state.active_menu_group;
    if (const auto it = state.menu_groups.find(state.active_menu_group);
        it != state.menu_groups.end()) {
      // Under a negative group id each choice id is raised by 1 in unsigned arithmetic, so choice
      // 0 becomes 1.
      const bool shift = state.active_menu_group < 0;
      for (const MenuEntry& e : it->second) {
        const auto id = static_cast<std::uint32_t>(e.choice_id) + (shift ? 1u : 0u);
        wait.choices.push_back({static_cast<std::int32_t>(id), e.label});
      }
    }
    state.wait_state = std::move(wait);
    return vm_ok();
  }
  // Every other sub-command, including 2 outside the review profile, is counted under category
  // 0x01 and succeeds.
  count_unhandled(kMenuCategory, subcmd);
  return vm_ok();
}

}  // namespace quorel
