#include "vm/families.h"

namespace quorel {
namespace {

struct SpriteId {
  std::int32_t id = 0;
};

template <bool visible>
void set_visibility(Vm&, const SyscallCall&, Host& host, SpriteId& form) {
  host.set_sprite_visible(form.id, visible);
}

constexpr ArgRow<SpriteId> kShowArgs[] = {{"CFuncSprite(0)", into<&SpriteId::id>}};
constexpr ArgRow<SpriteId> kHideArgs[] = {{"CFuncSprite(1)", into<&SpriteId::id>}};

constexpr SubcommandHandler kSprite[] = {
    {0, with_args<kShowArgs, set_visibility<true>>},
    {1, with_args<kHideArgs, set_visibility<false>>},
};

}  // namespace

Result<void, VmError> cfunc_sprite(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, kSprite);
}

}  // namespace quorel
