// CFuncMovie and its first-generation twin share category 0x18; the VM
// state says which table a game uses.
#include <array>
#include <utility>

#include "vm/families.h"

namespace quorel {
namespace {

// cfunc_movie overwrites the incoming category with this value, so run_subcommand sees 0x18
// whichever entry led here.
constexpr std::int32_t kMovieCategory = 0x18;

// Sends a default-built form and pops no arguments.
template <class Form>
Result<void, VmError> bare(Vm&, const SyscallCall&, Host& host) {
  host.movie_command(MovieCommand{Form{}});
  return vm_ok();
}

// Passed on unread, with up to `N` values.
template <std::size_t N>
Result<void, VmError> raw(Vm& vm, const SyscallCall& call, Host& host) {
  // Pops N values (none for raw<0>) and hands them to the host with the sub-command number in a
  // Raw command, leaving their meaning to the host.
  std::vector<VmValue> values = vm.pop_args(N);
  host.movie_command(MovieCommand{MovieCommand::Raw{call.subcmd, std::move(values)}});
  return vm_ok();
}

using Mv = MovieCommand;

template <class Form>
void send_movie(Vm&, const SyscallCall&, Host& host, Form& form) {
  host.movie_command(MovieCommand{std::move(form)});
}

constexpr ArgRow<Mv::Play> kMoviePlayArgs[] = {{"CFuncMovie(0).filename", into<&Mv::Play::file_name>}};
constexpr ArgRow<Mv::Scene> kSceneArgs[] = {
    {"CFuncMovie(1).scene", into<&Mv::Scene::scene>},
    {"CFuncMovie(1).flags", into<&Mv::Scene::flags>},
};
constexpr ArgRow<Mv::SetParam> kParamArgs[] = {{"CFuncMovie(6).param", into<&Mv::SetParam::param>}};
// The flags are popped so the stack stays balanced; nothing uses them.
constexpr ArgRow<Mv::Play> kGen1PlayArgs[] = {
    {"CFuncMovieGen1(0).filename", into<&Mv::Play::file_name>},
    ArgRow<Mv::Play>{"CFuncMovieGen1(0).flags"},
};
// The loop value goes into SetParam's param field, so first-generation sub-command 6 reaches the
// host as the same command as the later table's 6.
constexpr ArgRow<Mv::SetParam> kGen1LoopArgs[] = {
    {"CFuncMovieGen1(6).loop", into<&Mv::SetParam::param>}};
// Sub-command 10 shares the labels of 9.
constexpr ArgRow<Mv::Scene> kGen1SceneArgs[] = {
    {"CFuncMovieGen1(9).scene", into<&Mv::Scene::scene>},
    {"CFuncMovieGen1(9).flags", into<&Mv::Scene::flags>},
};

// Pushes 1 or 0 for the host's playing state and pops nothing.
Result<void, VmError> playing(Vm& vm, const SyscallCall&, Host& host) {
  vm.push_int(host.movie_playing() ? 1 : 0);
  return vm_ok();
}

// Under the QuorelGen1 profile this forwards a Raw command with no values; under any other profile
// it only counts the call as unhandled and pops nothing.
Result<void, VmError> gen1_raw_or_unhandled(Vm& vm, const SyscallCall& call, Host& host) {
  if (vm.state.profile != EngineProfile::QuorelGen1) {
    vm.count_unhandled(call.category, call.subcmd);
    return vm_ok();
  }
  return raw<0>(vm, call, host);
}

// The two tables reuse the same command forms at different indices: for example, Stop is 2 here
// but 1 in the first-generation table.
constexpr std::array<SubcommandHandler, 11> kMovieTable{{
    {0, with_args<kMoviePlayArgs, send_movie<Mv::Play>>},
    {1, with_args<kSceneArgs, send_movie<Mv::Scene>>},
    {2, bare<MovieCommand::Stop>},
    {3, playing},
    {4, bare<MovieCommand::Pause>},
    {5, bare<MovieCommand::Resume>},
    {6, with_args<kParamArgs, send_movie<Mv::SetParam>>},
    {7, gen1_raw_or_unhandled},
    {8, gen1_raw_or_unhandled},
    {9, gen1_raw_or_unhandled},
    {10, gen1_raw_or_unhandled},
}};

// Sub-commands 2 to 5 have no typed form and forward 0, 5, 2 and 3 popped values respectively.
constexpr std::array<SubcommandHandler, 11> kMovieGen1Table{{
    {0, with_args<kGen1PlayArgs, send_movie<Mv::Play>>},
    {1, bare<MovieCommand::Stop>},
    {2, raw<0>},
    {3, raw<5>},
    {4, raw<2>},
    {5, raw<3>},
    {6, with_args<kGen1LoopArgs, send_movie<Mv::SetParam>>},
    {7, bare<MovieCommand::Pause>},
    {8, bare<MovieCommand::Resume>},
    {9, with_args<kGen1SceneArgs, send_movie<Mv::Scene>>},
    {10, with_args<kGen1SceneArgs, send_movie<Mv::Scene>>},
}};

}  // namespace

Result<void, VmError> cfunc_movie(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallCall own = call;
  own.category = kMovieCategory;
  // The gen1_movie_v0 flag picks the table, not the profile; the profile matters only inside
  // gen1_raw_or_unhandled.
  if (vm.state.gen1_movie_v0) return run_subcommand(vm, own, host, kMovieGen1Table);
  return run_subcommand(vm, own, host, kMovieTable);
}

}  // namespace quorel
