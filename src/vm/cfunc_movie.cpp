// CFuncMovie and its first-generation twin share category 0x18; the VM
// state says which table a game uses.
#include <array>
#include <utility>

#include "vm/families.h"

namespace quorel {
namespace {

constexpr std::int32_t kMovieCategory = 0x18;

template <class Form>
Result<void, VmError> bare(Vm&, const SyscallCall&, Host& host) {
  host.movie_command(MovieCommand{Form{}});
  return vm_ok();
}

// Passed on unread, with up to `N` values.
template <std::size_t N>
Result<void, VmError> raw(Vm& vm, const SyscallCall& call, Host& host) {
  std::vector<VmValue> values = SyscallArgs(vm, call.pc).rest(N);
  host.movie_command(MovieCommand{MovieCommand::Raw{call.subcmd, std::move(values)}});
  return vm_ok();
}

Result<void, VmError> scene(Vm& vm, const SyscallCall& call, Host& host,
                            std::string_view scene_label, std::string_view flags_label) {
  SyscallArgs args(vm, call.pc);
  QUOREL_TRY(const std::int32_t number, args.int_arg(scene_label));
  QUOREL_TRY(const std::int32_t flags, args.int_arg(flags_label));
  host.movie_command(MovieCommand{MovieCommand::Scene{number, flags}});
  return vm_ok();
}

Result<void, VmError> set_param(Vm& vm, const SyscallCall& call, Host& host,
                                std::string_view label) {
  QUOREL_TRY(const std::int32_t param, SyscallArgs(vm, call.pc).int_arg(label));
  host.movie_command(MovieCommand{MovieCommand::SetParam{param}});
  return vm_ok();
}

Result<void, VmError> play(Vm& vm, const SyscallCall& call, Host& host) {
  QUOREL_TRY(std::string file_name, SyscallArgs(vm, call.pc).text_arg("CFuncMovie(0).filename"));
  host.movie_command(MovieCommand{MovieCommand::Play{std::move(file_name)}});
  return vm_ok();
}

Result<void, VmError> playing(Vm& vm, const SyscallCall&, Host& host) {
  vm.push_int(host.movie_playing() ? 1 : 0);
  return vm_ok();
}

Result<void, VmError> gen1_raw_or_unhandled(Vm& vm, const SyscallCall& call, Host& host) {
  if (vm.state.profile != EngineProfile::QuorelGen1) {
    vm.count_unhandled(call.category, call.subcmd);
    return vm_ok();
  }
  return raw<0>(vm, call, host);
}

constexpr std::array<SubcommandHandler, 11> kMovieTable{{
    {0, play},
    {1, [](Vm& vm, const SyscallCall& c,
           Host& h) { return scene(vm, c, h, "CFuncMovie(1).scene", "CFuncMovie(1).flags"); }},
    {2, bare<MovieCommand::Stop>},
    {3, playing},
    {4, bare<MovieCommand::Pause>},
    {5, bare<MovieCommand::Resume>},
    {6, [](Vm& vm, const SyscallCall& c,
           Host& h) { return set_param(vm, c, h, "CFuncMovie(6).param"); }},
    {7, gen1_raw_or_unhandled},
    {8, gen1_raw_or_unhandled},
    {9, gen1_raw_or_unhandled},
    {10, gen1_raw_or_unhandled},
}};

Result<void, VmError> gen1_play(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallArgs args(vm, call.pc);
  QUOREL_TRY(std::string file_name, args.text_arg("CFuncMovieGen1(0).filename"));
  // The flags are popped so the stack stays balanced; nothing uses them.
  QUOREL_TRY(const std::int32_t flags, args.int_arg("CFuncMovieGen1(0).flags"));
  static_cast<void>(flags);
  host.movie_command(MovieCommand{MovieCommand::Play{std::move(file_name)}});
  return vm_ok();
}

Result<void, VmError> gen1_scene(Vm& vm, const SyscallCall& call, Host& host) {
  // Sub-command 10 shares the labels of 9.
  return scene(vm, call, host, "CFuncMovieGen1(9).scene", "CFuncMovieGen1(9).flags");
}

constexpr std::array<SubcommandHandler, 11> kMovieGen1Table{{
    {0, gen1_play},
    {1, bare<MovieCommand::Stop>},
    {2, raw<0>},
    {3, raw<5>},
    {4, raw<2>},
    {5, raw<3>},
    {6, [](Vm& vm, const SyscallCall& c,
           Host& h) { return set_param(vm, c, h, "CFuncMovieGen1(6).loop"); }},
    {7, bare<MovieCommand::Pause>},
    {8, bare<MovieCommand::Resume>},
    {9, gen1_scene},
    {10, gen1_scene},
}};

}  // namespace

Result<void, VmError> cfunc_movie(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallCall own = call;
  own.category = kMovieCategory;
  if (vm.state.gen1_movie_v0) return run_subcommand(vm, own, host, kMovieGen1Table);
  return run_subcommand(vm, own, host, kMovieTable);
}

}  // namespace quorel
