// CFuncAnime: the runtime's animation slots, addressed by bank and slot.
#include <array>

#include "vm/families.h"

namespace quorel {
namespace {

constexpr std::int32_t kAnimeCategory = 0x0D;

struct BankSlot {
  std::int32_t bank = 0, slot = 0;
};

Result<BankSlot, VmError> pop_bank_slot(Vm& vm, const SyscallCall& call,
                                        std::string_view bank_label, std::string_view slot_label) {
  SyscallArgs args(vm, call.pc);
  QUOREL_TRY(const std::int32_t bank, args.int_arg(bank_label));
  QUOREL_TRY(const std::int32_t slot, args.int_arg(slot_label));
  return BankSlot{bank, slot};
}

// The forms that take a bank and a slot share one shape.
template <class Form>
Result<void, VmError> slot_form(Vm& vm, const SyscallCall& call, Host& host,
                                std::string_view bank_label, std::string_view slot_label) {
  QUOREL_TRY(const BankSlot at, pop_bank_slot(vm, call, bank_label, slot_label));
  host.anime_command(AnimeCommand{Form{at.bank, at.slot}});
  return vm_ok();
}

template <class Form>
Result<void, VmError> bare_form(Vm&, const SyscallCall&, Host& host) {
  host.anime_command(AnimeCommand{Form{}});
  return vm_ok();
}

Result<void, VmError> reset_slot(Vm& vm, const SyscallCall& call, Host& host) {
  QUOREL_TRY(const std::int32_t slot, SyscallArgs(vm, call.pc).int_arg("CFuncAnime(0).slot"));
  host.anime_command(AnimeCommand{AnimeCommand::ResetSlot{slot}});
  return vm_ok();
}

Result<void, VmError> wait_slot(Vm& vm, const SyscallCall& call, Host& host) {
  QUOREL_TRY(const BankSlot at,
             pop_bank_slot(vm, call, "CFuncAnime(8).bank", "CFuncAnime(8).slot"));
  if (host.anime_busy(AnimeQuery{AnimeQuery::Slot{at.bank, at.slot}})) {
    vm.state.wait_state =
        WaitState::WaitEffect{EffectWaitKind{EffectWaitKind::AnimeSlot{at.bank, at.slot}}};
  }
  return vm_ok();
}

Result<void, VmError> wait_all(Vm& vm, const SyscallCall&, Host& host) {
  if (host.anime_busy(AnimeQuery{AnimeQuery::Any{}})) {
    vm.state.wait_state = WaitState::WaitEffect{EffectWaitKind{EffectWaitKind::AnimeAll{}}};
  }
  return vm_ok();
}

constexpr std::array<SubcommandHandler, 12> kAnimeTable{{
    {0, reset_slot},
    {1,
     [](Vm& vm, const SyscallCall& c, Host& h) {
       return slot_form<AnimeCommand::Start>(vm, c, h, "CFuncAnime(1).bank", "CFuncAnime(1).slot");
     }},
    {2,
     [](Vm& vm, const SyscallCall& c, Host& h) {
       return slot_form<AnimeCommand::Stop>(vm, c, h, "CFuncAnime(2).bank", "CFuncAnime(2).slot");
     }},
    {3,
     [](Vm& vm, const SyscallCall& c, Host& h) {
       return slot_form<AnimeCommand::Pause>(vm, c, h, "CFuncAnime(3).bank", "CFuncAnime(3).slot");
     }},
    {4,
     [](Vm& vm, const SyscallCall& c, Host& h) {
       return slot_form<AnimeCommand::Resume>(vm, c, h, "CFuncAnime(4).bank", "CFuncAnime(4).slot");
     }},
    {5,
     [](Vm& vm, const SyscallCall& c, Host& h) {
       return slot_form<AnimeCommand::Rewind>(vm, c, h, "CFuncAnime(5).bank", "CFuncAnime(5).slot");
     }},
    {6, bare_form<AnimeCommand::StopAll>},
    {7, bare_form<AnimeCommand::ClearAll>},
    {8, wait_slot},
    // Sub-commands 9 and 10 send the forms one number below them.
    {9,
     [](Vm& vm, const SyscallCall& c, Host& h) {
       return slot_form<AnimeCommand::Mark>(vm, c, h, "CFuncAnime(9).bank", "CFuncAnime(9).slot");
     }},
    {10, bare_form<AnimeCommand::Refresh>},
    {11, wait_all},
}};

}  // namespace

Result<void, VmError> cfunc_anime(Vm& vm, const SyscallCall& call, Host& host) {
  // Counted under its own category whatever table reached it.
  SyscallCall own = call;
  own.category = kAnimeCategory;
  return run_subcommand(vm, own, host, kAnimeTable);
}

}  // namespace quorel
