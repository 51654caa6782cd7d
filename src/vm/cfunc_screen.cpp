/*
 * Turns screen sub-commands into ScreenCommand values that hold a kind and six values, filling
 * only as many values as each sub-command's rows name. Both sub-command 3 and the category used
 * for dispatch depend on whether the VM runs the VarneEngineReview profile. Sub-command 4 reads no
 * arguments and pushes whether the host's curtain is visible.
 */
#include <array>

#include "vm/families.h"

namespace quorel {
namespace {

// The review games number this family 20 and count its misses there.
constexpr std::int32_t kReviewCategory = 20;

bool is_review(const Vm& vm) { return vm.state.profile == EngineProfile::VarneEngineReview; }

// Value 1 .. value 6 of a screen command.
struct ScreenValues {
  // Values without a row stay 0, so CurtainOff sends its flags in v1 and zeros in v2 to v6.
  std::int32_t v1 = 0, v2 = 0, v3 = 0, v4 = 0, v5 = 0, v6 = 0;
};

using V = ScreenValues;

template <ScreenCommand::Kind kind>
void send_screen(Vm&, const SyscallCall&, Host& host, ScreenValues& v) {
  host.screen_command(ScreenCommand{kind, {v.v1, v.v2, v.v3, v.v4, v.v5, v.v6}});
}

// Six values under one label.
constexpr std::array<ArgRow<V>, 6> six_rows(std::string_view label) {
  return {{{label, into<&V::v1>},
           {label, into<&V::v2>},
           {label, into<&V::v3>},
           {label, into<&V::v4>},
           {label, into<&V::v5>},
           {label, into<&V::v6>}}};
}

constexpr ArgRow<V> kCurtainOnArgs[] = {
    {"CFuncScreen(0).speed", into<&V::v1>},
    {"CFuncScreen(0).flags", into<&V::v2>},
};
constexpr ArgRow<V> kCurtainOffArgs[] = {{"CFuncScreen(1).flags", into<&V::v1>}};
constexpr auto kStartFadeArgs = six_rows("CFuncScreen(2)");
constexpr auto kRedrawArgs = six_rows("CFuncScreen(3)");
// The review games put the curtain up again under sub-command 3.
constexpr ArgRow<V> kReviewCurtainOnArgs[] = {
    {"CFuncScreen(3).speed", into<&V::v1>},
    {"CFuncScreen(3).flags", into<&V::v2>},
};

using K = ScreenCommand::Kind;

// Review games pop two values for a CurtainOn and the others pop six for a Redraw, so the stack
// depth consumed depends on the profile.
Result<void, VmError> sub3(Vm& vm, const SyscallCall& call, Host& host) {
  if (is_review(vm)) return with_args<kReviewCurtainOnArgs, send_screen<K::CurtainOn>>(vm, call, host);
  return with_args<kRedrawArgs, send_screen<K::Redraw>>(vm, call, host);
}

Result<void, VmError> sub4(Vm& vm, const SyscallCall&, Host& host) {
  vm.push_int(host.screen_curtain_visible() ? 1 : 0);
  return vm_ok();
}

constexpr SubcommandHandler kScreen[] = {
    {0, with_args<kCurtainOnArgs, send_screen<K::CurtainOn>>},
    {1, with_args<kCurtainOffArgs, send_screen<K::CurtainOff>>},
    {2, with_args<kStartFadeArgs, send_screen<K::StartFade>>},
    {3, sub3},
    {4, sub4},
};

}  // namespace

Result<void, VmError> cfunc_screen(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallCall routed = call;
  // Only the category changes; subcmd and the rest of the call pass through.
  if (is_review(vm)) routed.category = kReviewCategory;
  return run_subcommand(vm, routed, host, kScreen);
}

}  // namespace quorel
