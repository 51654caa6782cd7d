// The run state: its flags and counters with their rules, what the plug-in
// layer changes (stopping and pausing the game, writing the read-message
// bits), and where a host's game root leads.
#include <algorithm>
#include <cstdint>

#include "arc/probing.h"
#include "runtime/runtime.h"
#include "runtime/runtime_stats.h"
#include "vm/save_names.h"

namespace quorel {

void RunState::toggle_auto() {
  auto_mode_ = !auto_mode_;
  auto_timer_ = 0;
}

void RunState::set_auto(bool on) {
  auto_mode_ = on;
  auto_timer_ = 0;
}

void RunState::set_auto_wait(std::uint32_t ms) {
  auto_wait_ = std::clamp(ms, kShortestAutoWait, kLongestAutoWait);
}

void RunState::clear_modes() {
  auto_mode_ = false;
  skip_toggle_ = false;
  skip_held_ = false;
  auto_timer_ = 0;
}

void RunState::write_skip_bit(VmState& state) const {
  const std::int32_t index = state.text_mode_index();
  const auto count = static_cast<std::size_t>(index) + 1;
  if (state.sysvars.size() < count) state.sysvars.resize(count, VmValue::of_int(0));
  VmValue& var = state.sysvars[static_cast<std::size_t>(index)];
  const std::int32_t old = var.is_int() ? var.to_int() : 0;
  var = VmValue::of_int(skip() ? (old | kSkipBit) : (old & ~kSkipBit));
}

bool RunState::count_auto_advance(std::uint32_t ms, bool voice_playing) {
  if (!auto_mode_) {
    auto_timer_ = 0;
    return false;
  }
  // A voice still speaking holds the page; the wait starts after it ends.
  if (voice_playing) return false;
  auto_timer_ = auto_timer_ > UINT32_MAX - ms ? UINT32_MAX : auto_timer_ + ms;
  const std::uint64_t scaled = std::min<std::uint64_t>(900ull * auto_wait_, UINT32_MAX) / 100;
  const std::uint64_t advance_after = std::max<std::uint64_t>(90, scaled);
  if (auto_timer_ < advance_after) return false;
  auto_timer_ = 0;
  return true;
}

void RunCounters::count_tick() { saturating_increment(tick_count_); }

void RunCounters::count_frames_mixed(std::uint64_t frames) {
  audio_frames_mixed_ = saturating_add(audio_frames_mixed_, frames);
}

void RunCounters::count_slot_save() { saturating_increment(slot_saves_); }

void Runtime::write_read_message_file() {
  // A failed write leaves the previous file; the next flush tries again.
  (void)host->write_save_file(std::string(kOneMesFileName), vm.state.one_mes.bytes);
}

void Runtime::stop() { run_.stop(); }

void Runtime::set_paused(bool paused) { run_.set_paused(paused); }

std::string Runtime::game_root_of(const std::string& given, const GameFiles& files) {
  if (auto resolved = resolve_game_layout(given, files)) return resolved->string();
  return given;
}

}  // namespace quorel
