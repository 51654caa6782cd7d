/*
 * Handles the font call family: sub-command 0 fills FontArgs with a name and a style through its
 * two argument rows and passes both to the host's set_font.
 */
#include "vm/families.h"

namespace quorel {
namespace {

struct FontArgs {
  std::string name;
  std::int32_t style = 0;
};

constexpr ArgRow<FontArgs> kFontArgs[] = {
    {"CFuncFont(0).name", into<&FontArgs::name>},
    {"CFuncFont(0).style", into<&FontArgs::style>},
};

void set_font(Vm&, const SyscallCall&, Host& host, FontArgs& a) { host.set_font(a.name, a.style); }

constexpr SubcommandHandler kFont[] = {{0, with_args<kFontArgs, set_font>}};

}  // namespace

Result<void, VmError> cfunc_font(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, kFont);
}

}  // namespace quorel
