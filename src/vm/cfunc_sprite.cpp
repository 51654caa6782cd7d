/*
 * Sub-commands 0 and 1 each pop one int and pass it to set_sprite_visibility with true or false
 * respectively.
 */
#include "vm/families.h"

namespace quorel {
namespace {

// Both rows carry only the family label, with no field name.
constexpr ArgRow<OneInt> kShowArgs[] = {{"CFuncSprite(0)", into<&OneInt::value>}};
constexpr ArgRow<OneInt> kHideArgs[] = {{"CFuncSprite(1)", into<&OneInt::value>}};

constexpr SubcommandHandler kSprite[] = {
    {0, with_args<kShowArgs, set_sprite_visibility<true>>},
    {1, with_args<kHideArgs, set_sprite_visibility<false>>},
};

}  // namespace

Result<void, VmError> cfunc_sprite(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, kSprite);
}

}  // namespace quorel
