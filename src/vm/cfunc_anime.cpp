// CFuncAnime: the runtime's animation slots, addressed by bank and slot.
#include <array>

#include "vm/families.h"

namespace quorel {
namespace {

// The category number that every anime call is counted under.
constexpr std::int32_t kAnimeCategory = 0x0D;

using An = AnimeCommand;

// Wraps the form parsed by with_args in an AnimeCommand and sends it; nothing is pushed back to
// the script.
template <class Form>
void send_anime(Vm&, const SyscallCall&, Host& host, Form& form) {
  host.anime_command(AnimeCommand{form});
}

// The forms that take a bank and a slot share one shape.
template <class Form>
constexpr std::array<ArgRow<Form>, 2> bank_slot_rows(std::string_view bank, std::string_view slot) {
  // The bank is read before the slot, in row order.
  return {{{bank, into<&Form::bank>}, {slot, into<&Form::slot>}}};
}

constexpr ArgRow<An::ResetSlot> kResetArgs[] = {{"CFuncAnime(0).slot", into<&An::ResetSlot::slot>}};
constexpr auto kStartArgs = bank_slot_rows<An::Start>("CFuncAnime(1).bank", "CFuncAnime(1).slot");
constexpr auto kStopArgs = bank_slot_rows<An::Stop>("CFuncAnime(2).bank", "CFuncAnime(2).slot");
constexpr auto kPauseArgs = bank_slot_rows<An::Pause>("CFuncAnime(3).bank", "CFuncAnime(3).slot");
constexpr auto kResumeArgs =
    bank_slot_rows<An::Resume>("CFuncAnime(4).bank", "CFuncAnime(4).slot");
constexpr auto kRewindArgs =
    bank_slot_rows<An::Rewind>("CFuncAnime(5).bank", "CFuncAnime(5).slot");
constexpr auto kWaitArgs =
    bank_slot_rows<AnimeQuery::Slot>("CFuncAnime(8).bank", "CFuncAnime(8).slot");
constexpr auto kMarkArgs = bank_slot_rows<An::Mark>("CFuncAnime(9).bank", "CFuncAnime(9).slot");

// These forms read no arguments, and the form is sent with its default field values.
template <class Form>
Result<void, VmError> bare_form(Vm&, const SyscallCall&, Host& host) {
  host.anime_command(AnimeCommand{Form{}});
  return vm_ok();
}

// A wait is set only while the host reports the slot busy; an idle slot lets the script go on at
// once.
void wait_slot(Vm& vm, const SyscallCall&, Host& host, AnimeQuery::Slot& at) {
  if (host.anime_busy(AnimeQuery{at})) {
    vm.state.wait_state =
        WaitState::WaitEffect{EffectWaitKind{EffectWaitKind::AnimeSlot{at.bank, at.slot}}};
  }
}

Result<void, VmError> wait_all(Vm& vm, const SyscallCall&, Host& host) {
  // Any{} asks about every slot, so the wait ends only once all animation has stopped.
  if (host.anime_busy(AnimeQuery{AnimeQuery::Any{}})) {
    vm.state.wait_state = WaitState::WaitEffect{EffectWaitKind{EffectWaitKind::AnimeAll{}}};
  }
  return vm_ok();
}

constexpr std::array<SubcommandHandler, 12> kAnimeTable{{
    {0, with_args<kResetArgs, send_anime<An::ResetSlot>>},
    {1, with_args<kStartArgs, send_anime<An::Start>>},
    {2, with_args<kStopArgs, send_anime<An::Stop>>},
    {3, with_args<kPauseArgs, send_anime<An::Pause>>},
    {4, with_args<kResumeArgs, send_anime<An::Resume>>},
    {5, with_args<kRewindArgs, send_anime<An::Rewind>>},
    {6, bare_form<AnimeCommand::StopAll>},
    {7, bare_form<AnimeCommand::ClearAll>},
    {8, with_args<kWaitArgs, wait_slot>},
    // Sub-commands 9 and 10 send the forms one number below them.
    {9, with_args<kMarkArgs, send_anime<An::Mark>>},
    {10, bare_form<AnimeCommand::Refresh>},
    {11, wait_all},
}};

}  // namespace

Result<void, VmError> cfunc_anime(Vm& vm, const SyscallCall& call, Host& host) {
  // Counted under its own category whatever table reached it.
  SyscallCall own = call;
  // Works on a copy, so the caller's SyscallCall keeps its category.
  own.category = kAnimeCategory;
  return run_subcommand(vm, own, host, kAnimeTable);
}

}  // namespace quorel
