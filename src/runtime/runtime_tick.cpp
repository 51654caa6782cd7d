// Boot and the frame tick: the library and start scripts, then each host
// frame cut into sub-steps of effects, ended waits, a budgeted VM run, the
// choice request of live translation and the sub-step's audio.
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/format.h"
#include "runtime/runtime.h"

namespace quorel {

namespace {

// Rounds half away from zero into 0..max of T.
template <class T>
T round_to_unsigned(double v) {
  // `!(v > 0.0)` is also true for NaN, so negative, zero and NaN inputs all give 0.
  if (!(v > 0.0)) return 0;
  const double r = std::round(v);
  // The clamp comes before the cast because converting a double at or beyond T's maximum is
  // undefined; for uint32, 5e9 gives 4294967295.
  if (r >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(r);
}

// The library counts as present whether it is a loose file or inside any mounted archive; when it
// is absent, boot skips it silently, unlike the start script.
bool library_present(const AssetFs& assets) {
  if (assets.find_loose(kLibraryScript)) return true;
  return std::any_of(assets.archives().begin(), assets.archives().end(),
                     [](const ArchiveMount& m) { return m.archive.find(kLibraryScript) != nullptr; });
}

// Any active, unpaused slot in any bank counts; paused animations do not hold an effect wait open.
bool anime_running(const AnimeSlots& slots) {
  for (const auto& bank : slots.banks) {
    for (const AnimeSlotState& s : bank) {
      if (s.active && !s.paused) return true;
    }
  }
  return false;
}

}  // namespace

Result<void, RuntimeError> Runtime::boot() {
  // A refusal from the probe ends boot before any script loads; run_ is never started, so tick
  // returns false from then on.
  if (probe_.refusal) {
    host->log(*probe_.refusal);
    return Err{RuntimeError::runtime(*probe_.refusal)};
  }

  if (library_present(host->files.assets)) {
    if (auto library = host->load_script(as_bytes(kLibraryScript))) {
      // The library runs under the profile its own layout asks for, which
      // running it does not switch by itself.
      if (library->layout == MesLayout::TwoTable) vm.use_review_profile();
      // A failing library run is only logged, and boot goes on to the start script.
      if (auto run = vm.run_library(std::move(library).value(), *host); !run) {
        host->log(format("liblary.lib init warning: {}", run.error().message()));
      }
    }
  }

  if (auto script = host->load_script(as_bytes(start_script_))) {
    vm.start_script(std::move(script).value());
  } else {
    // A missing start script is logged, but boot still starts the run and succeeds.
    host->log(format("startup script '{}' not found in VFS", start_script_));
  }

  run_.start();
  refresh_frame();
  return {};
}

bool Runtime::tick(double dt) {
  if (!run_.booted()) return false;
  if (run_.paused()) return true;
  // NaN or infinite steps count as 0, are clamped into 0..kLongestTick, and a zero step becomes
  // kIdleTick so effects and audio still advance while paused by the host clock.
  if (!std::isfinite(dt)) dt = 0.0;
  dt = std::clamp(dt, 0.0, kLongestTick);
  if (dt == 0.0) dt = kIdleTick;
  // The frame is cut into sub-steps of at most kLongestSubStep; a remainder at or below
  // kSmallestRemainder is dropped, and the loop stops early if a sub-step ends the run.
  for (double remaining = dt; remaining > kSmallestRemainder && run_.booted();) {
    const double step = std::min(remaining, kLongestSubStep);
    sub_step(step);
    remaining -= step;
  }
  counters_.count_tick();
  refresh_frame();
  // False once a sub-step has ended the run.
  return run_.booted();
}

void Runtime::sub_step(double step) {
  // Rounded to whole milliseconds with a floor of 1, so a 0.0004 s step still counts as 1 ms.
  const std::uint32_t ms = std::max<std::uint32_t>(round_to_unsigned<std::uint32_t>(step * 1000.0), 1);

  const bool skip = run_.skip();
  // The skip state is set on the scene and in the skip bit before effects advance, so this
  // sub-step's effects and waits see it.
  host->scene.skip_active = skip;
  update_skip_bit();

  host->advance_effects(ms, skip);
  // Screen requests are taken after effects and again after the VM, so a request made by either is
  // acted on in the same sub-step.
  take_screen_request();

  // While a system screen is open, waits and the VM stand still; effects, translation choices and
  // audio go on.
  if (host->screens.view().system_screen == SystemScreen::Closed) {
    end_finished_wait(ms, skip);
    if (vm.state.wait_state.running() && !vm.state.script_name.empty()) {
      Host& steps_host = script_host_ != nullptr ? *script_host_ : *host;
      if (auto run = vm.run_steps(steps_host, kVmBudgetPerSubStep); !run) {
        host->log(format("VM runtime warning: {}", run.error().message()));
        // Halting after a failed run keeps later sub-steps from running the VM again.
        vm.halt();
      }
    }
    take_screen_request();
  }

  offer_choices_for_translation();
  mix_audio(step);
}

void Runtime::take_screen_request() {
  host->screens.take_pending_screen();
}

void Runtime::end_finished_wait(std::uint32_t ms, bool skip) {
  bool ends = false;
  switch (vm.state.wait_state.kind()) {
    // These kinds are not ended by elapsed time here.
    case WaitState::Kind::Running:
    case WaitState::Kind::WaitSelect:
    case WaitState::Kind::Halted:
      break;
    case WaitState::Kind::WaitKey:
      ends = key_wait_ends(ms, skip);
      break;
    case WaitState::Kind::WaitTimer: {
      // Timer waits take their skip state from the skip bit in the text-mode sysvar, not from the
      // run's skip flag.
      const bool skip_bit = (vm.state.sysvar_int(vm.state.text_mode_index()) & kSkipBit) != 0;
      ends = vm.count_timer_wait(ms, skip_bit);
      break;
    }
    case WaitState::Kind::WaitEffect: {
      const bool fading = host->scene.fade_sprite.get() && host->scene.fade_sprite.get()->active;
      const bool curtain_moving = host->scene.curtain.get().screen_curtain_alpha !=
                                  host->scene.curtain.get().screen_curtain_target;
      // An effect wait ends on skip, or once no animation runs, no fade sprite is active and the
      // curtain alpha has reached its target.
      ends = skip || (!anime_running(host->anime) && !fading && !curtain_moving);
      break;
    }
    case WaitState::Kind::WaitMovie:
      ends = skip || !host->movie.playing;
      break;
    case WaitState::Kind::WaitVoice:
      ends = skip || !host->audio.mixer.is_bus_playing(kMixerBusVoice);
      break;
    case WaitState::Kind::Wait3DMap:
      advance_map3d_wait(ms);  // ends the wait itself when an event region is entered
      break;
    case WaitState::Kind::Yield:
      // A yield ends on the first sub-step that reaches it.
      ends = true;
      break;
  }
  if (ends) vm.end_wait();
}

bool Runtime::key_wait_ends(std::uint32_t ms, bool skip) {
  if (skip) return true;
  // Auto-advance is told whether the voice bus is playing.
  return run_.count_auto_advance(ms, host->audio.mixer.is_bus_playing(kMixerBusVoice));
}

void Runtime::advance_map3d_wait(std::uint32_t ms) {
  Map3dState& map = host->map3d;
  const RegionEvent event = map.animate(ms);
  redraw_map3d();
  // Only a fired region event finishes the map wait, passing its region and the current position
  // record.
  if (event.fired) vm.finish_map3d(event.region_id, map.position_record());
}

void Runtime::offer_choices_for_translation() {
  // Runs every tick: the state is edited only when the request changes.
  const TranslationState& translation = host->translation.get();
  if (const auto* select = std::get_if<WaitState::WaitSelect>(&vm.state.wait_state.value)) {
    // With translation off or hidden, or no choices, nothing is offered and earlier labels stay.
    if (!translation.enabled || !translation.show || select->choices.empty()) return;
    std::vector<std::string> labels;
    labels.reserve(select->choices.size());
    for (const MenuChoiceInfo& c : select->choices) labels.push_back(c.label);
    // Unchanged labels skip the edit, so the state is not re-edited on every sub-step of a choice.
    if (translation.last_labels == labels) return;
    host->translation.edit().set_options(labels);
  } else if (translation.last_labels || translation.options_request) {
    // Leaving a choice clears any labels or request still outstanding.
    host->translation.edit().clear_options();
  }
}

void Runtime::mix_audio(double step) {
  // Frames for this sub-step are the output rate times the step, rounded: 48000 Hz for 0.016 s
  // gives 768.
  const auto frames = round_to_unsigned<std::uint64_t>(host->audio.output_sample_rate * step);
  if (frames == 0) return;
  const std::uint64_t written = audio_ring_->fill_from_mixer(host->audio.mixer, frames);
  counters_.count_frames_mixed(written);
  // The voices keep time even while nobody drains the ring.
  std::uint64_t left = frames - written;
  constexpr std::uint64_t kChunk = 4096;
  // The scratch buffer grows once to 8192 samples and is reused; each render takes at most 4096
  // frames.
  if (left > 0 && dropped_audio_.size() < 2 * kChunk) dropped_audio_.resize(2 * kChunk);
  while (left > 0) {
    const std::uint64_t n = std::min(left, kChunk);
    host->audio.mixer.render_into(dropped_audio_.data(), n);
    left -= n;
  }
  host->keep_finished_streams();
}

}  // namespace quorel
