// CFuncTrans: screen transitions from work buffer A (the script's layer -1)
// into layer 0.
#include <array>

#include "vm/families.h"

namespace quorel {
namespace {

// cfunc_trans replaces the incoming category with this value, so every route into this family
// reaches run_subcommand as 0x1E.
constexpr std::int32_t kTransCategory = 0x1E;

using T = TransitionCommand;

template <class Form>
void send_trans(Vm&, const SyscallCall&, Host& host, Form& form) {
  host.transition_command(TransitionCommand{form});
}

// The single argument becomes the Fade form's speed.
constexpr ArgRow<T::Fade> kFadeArgs[] = {{"CFuncTrans(0).param", into<&T::Fade::speed>}};
constexpr std::string_view kRectLabel = "CFuncTrans(1)";
// Six values are filled in the order x, y, width, height, flags, speed, all under one label.
constexpr ArgRow<T::FadeRect> kFadeRectArgs[] = {
    {kRectLabel, into<&T::FadeRect::x>},     {kRectLabel, into<&T::FadeRect::y>},
    {kRectLabel, into<&T::FadeRect::width>}, {kRectLabel, into<&T::FadeRect::height>},
    {kRectLabel, into<&T::FadeRect::flags>}, {kRectLabel, into<&T::FadeRect::speed>},
};
// The mask id is the only argument of sub-command 3.
constexpr ArgRow<T::SetMask> kSetMaskArgs[] = {{"CFuncTrans(3).mask_id", into<&T::SetMask::mask_id>}};

// Sub-command 2 has no row.
constexpr std::array<SubcommandHandler, 3> kTransTable{{
    {0, with_args<kFadeArgs, send_trans<T::Fade>>},
    {1, with_args<kFadeRectArgs, send_trans<T::FadeRect>>},
    {3, with_args<kSetMaskArgs, send_trans<T::SetMask>>},
}};

}  // namespace

Result<void, VmError> cfunc_trans(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallCall own = call;
  own.category = kTransCategory;
  return run_subcommand(vm, own, host, kTransTable);
}

}  // namespace quorel
