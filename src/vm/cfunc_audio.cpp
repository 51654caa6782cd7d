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

using A = AudioCommand;

template <class Form>
void send_audio(Vm& vm, const SyscallCall& call, Host& host, Form& form) {
  host.audio_command(current_bus(vm, call), AudioCommand{std::move(form)});
}

// Music loops; the open backlog entry remembers its voice so the player can
// replay it.
void play(Vm& vm, const SyscallCall& call, Host& host, A::Play& form) {
  const AudioBus bus = current_bus(vm, call);
  if (bus == AudioBus::Voice) {
    if (BacklogEntry* open = vm.backlog_current()) open->voice = form.file_name;
  }
  form.looping = bus == AudioBus::Music;
  host.audio_command(bus, AudioCommand{std::move(form)});
}

struct Channel {
  std::int32_t channel = 0;
};

template <bool flag>
void busy(Vm& vm, const SyscallCall& call, Host& host, Channel& form) {
  vm.push_int(host.audio_busy(current_bus(vm, call), form.channel, flag) ? 1 : 0);
}

constexpr ArgRow<A::Count> kCountArgs[] = {{"Audio(0).count", into<&A::Count::count>}};
constexpr ArgRow<A::Play> kAudioPlayArgs[] = {
    {"Audio(1).filename", into<&A::Play::file_name>},
    {"Audio(1).channel", into<&A::Play::channel>},
};
constexpr ArgRow<A::Stop> kAudioStopArgs[] = {{"Audio(2).channel", into<&A::Stop::channel>}};
constexpr ArgRow<A::FadeOut> kFadeOutArgs[] = {
    {"Audio(3).fade_ms", into<&A::FadeOut::fade_ms>},
    {"Audio(3).channel", into<&A::FadeOut::channel>},
};
constexpr ArgRow<A::FadeIn> kFadeInArgs[] = {
    {"Audio(4).fade_ms", into<&A::FadeIn::fade_ms>},
    {"Audio(4).channel", into<&A::FadeIn::channel>},
};
constexpr ArgRow<A::Play> kPlayAgainArgs[] = {
    {"Audio(5).filename", into<&A::Play::file_name>},
    {"Audio(5).channel", into<&A::Play::channel>},
};
constexpr ArgRow<A::Pause> kAudioPauseArgs[] = {{"Audio(6).channel", into<&A::Pause::channel>}};
constexpr ArgRow<Channel> kPlayingArgs[] = {{"Audio(7).channel", into<&Channel::channel>}};
constexpr ArgRow<Channel> kBusyArgs[] = {{"Audio(8).channel", into<&Channel::channel>}};

constexpr std::array<SubcommandHandler, 9> kAudioTable{{
    {0, with_args<kCountArgs, send_audio<A::Count>>},
    {1, with_args<kAudioPlayArgs, play>},
    {2, with_args<kAudioStopArgs, send_audio<A::Stop>>},
    {3, with_args<kFadeOutArgs, send_audio<A::FadeOut>>},
    {4, with_args<kFadeInArgs, send_audio<A::FadeIn>>},
    {5, with_args<kPlayAgainArgs, play>},
    {6, with_args<kAudioPauseArgs, send_audio<A::Pause>>},
    {7, with_args<kPlayingArgs, busy<false>>},
    {8, with_args<kBusyArgs, busy<true>>},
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
