// The audio family: one handler for every sound bus; the bus follows from
// the category that reached it and the game's profile.
#include <array>
#include <optional>

#include "vm/families.h"

namespace quorel {
namespace {

std::optional<AudioBus> bus_of(EngineProfile profile, std::int32_t category) {
  const bool review = profile == EngineProfile::VarneEngineReview;
  switch (category) {
    case 0x0F:
      return AudioBus::Music;
    case 0x10:
      return AudioBus::Effect;
    case 0x11:
      return review ? AudioBus::HEffect : AudioBus::Voice;
    case 0x12:
      // Only the review table has a fourth bus; elsewhere 0x12 is another family.
      if (review) return AudioBus::Voice;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

AudioBus current_bus(const Vm& vm, const SyscallCall& call) {
  return bus_of(vm.state.profile, call.category).value_or(AudioBus::Music);
}

Result<void, VmError> count(Vm& vm, const SyscallCall& call, Host& host) {
  QUOREL_TRY(const std::int32_t n, SyscallArgs(vm, call.pc).int_arg("Audio(0).count"));
  host.audio_command(current_bus(vm, call), AudioCommand{AudioCommand::Count{n}});
  return vm_ok();
}

Result<void, VmError> play(Vm& vm, const SyscallCall& call, Host& host, std::string_view file_label,
                           std::string_view channel_label) {
  SyscallArgs args(vm, call.pc);
  QUOREL_TRY(std::string file_name, args.text_arg(file_label));
  QUOREL_TRY(const std::int32_t channel, args.int_arg(channel_label));
  const AudioBus bus = current_bus(vm, call);
  if (bus == AudioBus::Voice) {
    // The open backlog entry remembers its voice so the player can replay it.
    if (BacklogEntry* open = vm.backlog_current()) open->voice = file_name;
  }
  host.audio_command(
      bus, AudioCommand{AudioCommand::Play{std::move(file_name), channel, bus == AudioBus::Music}});
  return vm_ok();
}

template <class Form>
Result<void, VmError> channel_form(Vm& vm, const SyscallCall& call, Host& host,
                                   std::string_view label) {
  QUOREL_TRY(const std::int32_t channel, SyscallArgs(vm, call.pc).int_arg(label));
  host.audio_command(current_bus(vm, call), AudioCommand{Form{channel}});
  return vm_ok();
}

template <class Form>
Result<void, VmError> fade_form(Vm& vm, const SyscallCall& call, Host& host,
                                std::string_view fade_label, std::string_view channel_label) {
  SyscallArgs args(vm, call.pc);
  QUOREL_TRY(const std::int32_t fade_ms, args.int_arg(fade_label));
  QUOREL_TRY(const std::int32_t channel, args.int_arg(channel_label));
  host.audio_command(current_bus(vm, call), AudioCommand{Form{fade_ms, channel}});
  return vm_ok();
}

Result<void, VmError> busy(Vm& vm, const SyscallCall& call, Host& host, std::string_view label,
                           bool flag) {
  QUOREL_TRY(const std::int32_t channel, SyscallArgs(vm, call.pc).int_arg(label));
  const bool playing = host.audio_busy(current_bus(vm, call), channel, flag);
  vm.push_int(playing ? 1 : 0);
  return vm_ok();
}

constexpr std::array<SubcommandHandler, 9> kAudioTable{{
    {0, count},
    {1, [](Vm& vm, const SyscallCall& c,
           Host& h) { return play(vm, c, h, "Audio(1).filename", "Audio(1).channel"); }},
    {2, [](Vm& vm, const SyscallCall& c,
           Host& h) { return channel_form<AudioCommand::Stop>(vm, c, h, "Audio(2).channel"); }},
    {3,
     [](Vm& vm, const SyscallCall& c, Host& h) {
       return fade_form<AudioCommand::FadeOut>(vm, c, h, "Audio(3).fade_ms", "Audio(3).channel");
     }},
    {4,
     [](Vm& vm, const SyscallCall& c, Host& h) {
       return fade_form<AudioCommand::FadeIn>(vm, c, h, "Audio(4).fade_ms", "Audio(4).channel");
     }},
    {5, [](Vm& vm, const SyscallCall& c,
           Host& h) { return play(vm, c, h, "Audio(5).filename", "Audio(5).channel"); }},
    {6, [](Vm& vm, const SyscallCall& c,
           Host& h) { return channel_form<AudioCommand::Pause>(vm, c, h, "Audio(6).channel"); }},
    {7, [](Vm& vm, const SyscallCall& c,
           Host& h) { return busy(vm, c, h, "Audio(7).channel", false); }},
    {8, [](Vm& vm, const SyscallCall& c,
           Host& h) { return busy(vm, c, h, "Audio(8).channel", true); }},
}};

}  // namespace

Result<void, VmError> cfunc_audio(Vm& vm, const SyscallCall& call, Host& host) {
  // A category with no bus in this profile has no table at all.
  if (!bus_of(vm.state.profile, call.category)) {
    vm.count_unhandled(call.category, call.subcmd);
    return vm_ok();
  }
  return run_subcommand(vm, call, host, kAudioTable);
}

}  // namespace quorel
