// The run flags of a Runtime: booted and paused, the skip and auto modes and
// the auto-advance timing. Each changes only through its operation here, so
// the rules travel with them: auto mode changes restart the auto timer, the
// auto wait stays within 10..1000, the timer saturates, and the skip bit
// shows skip_toggle or skip_held. Implemented in runtime_run_state.cpp.
#pragma once

#include <cstdint>

namespace quorel {

struct VmState;
struct RuntimeTestAccess;

inline constexpr std::int32_t kSkipBit = 0x4000;
inline constexpr std::uint32_t kDefaultAutoWait = 100;
inline constexpr std::uint32_t kShortestAutoWait = 10;
inline constexpr std::uint32_t kLongestAutoWait = 1000;

class RunState {
 public:
  bool booted() const { return booted_; }
  bool paused() const { return paused_; }
  bool auto_mode() const { return auto_mode_; }
  bool skip_toggle() const { return skip_toggle_; }
  bool skip_held() const { return skip_held_; }
  std::uint32_t auto_wait() const { return auto_wait_; }
  std::uint32_t auto_timer() const { return auto_timer_; }  // ms toward the next auto advance
  // Whether skipping is on: the toggle or the held key.
  bool skip() const { return skip_toggle_ || skip_held_; }

  // Boot done: booted and not paused.
  void start() {
    booted_ = true;
    paused_ = false;
  }
  // From now on a tick answers false.
  void stop() { booted_ = false; }
  void set_paused(bool paused) { paused_ = paused; }

  void toggle_skip() { skip_toggle_ = !skip_toggle_; }
  void set_skip(bool on) { skip_toggle_ = on; }
  void set_skip_held(bool held) { skip_held_ = held; }
  // Both restart the auto timer.
  void toggle_auto();
  void set_auto(bool on);
  // Clamped to kShortestAutoWait..kLongestAutoWait.
  void set_auto_wait(std::uint32_t ms);
  // A restart: the skip and auto modes off, the auto timer 0.
  void clear_modes();

  // Writes skip() into the skip bit of the skip system variable (50, or 55
  // under the review profile): the list grows with integer zeros to reach
  // it, an integer keeps its other bits, a text becomes the bit alone.
  void write_skip_bit(VmState& state) const;
  // Counts `ms` of a key wait toward auto advance; answers whether the wait
  // ends now. Auto off resets the timer; a speaking voice holds it.
  bool count_auto_advance(std::uint32_t ms, bool voice_playing);

 private:
  friend struct RuntimeTestAccess;
  bool booted_ = false;
  bool paused_ = false;
  bool auto_mode_ = false;
  bool skip_toggle_ = false;
  bool skip_held_ = false;
  std::uint32_t auto_wait_ = kDefaultAutoWait;
  std::uint32_t auto_timer_ = 0;
};

// The Runtime's counters, each 64-bit and saturating, so they move only by
// these operations.
class RunCounters {
 public:
  // Ticks of a booted, unpaused runtime.
  std::uint64_t tick_count() const { return tick_count_; }
  // Stereo frames the tick wrote into the audio ring.
  std::uint64_t audio_frames_mixed() const { return audio_frames_mixed_; }
  // Completed slot saves.
  std::uint64_t slot_saves() const { return slot_saves_; }

  void count_tick();
  void count_frames_mixed(std::uint64_t frames);
  void count_slot_save();

 private:
  std::uint64_t tick_count_ = 0;
  std::uint64_t audio_frames_mixed_ = 0;
  std::uint64_t slot_saves_ = 0;
};

}  // namespace quorel
