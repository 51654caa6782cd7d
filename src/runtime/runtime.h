// The engine object behind one plug-in instance: the opened game (runtime
// host and VM), its run flags, and the composed frame the host is shown.
//
//   auto rt = Runtime::open(config);   // never fails; a refused game fails boot
//   rt->boot();                        // library script, then the start script
//   rt->tick(dt);                      // once per host frame
//   rt->frame(), rt->frame_generation()  // the picture, and when it changed
//
// Every operation runs on the host's main thread under the plug-in layer's
// main mutex; only the audio ring is shared with the host's audio thread.
//   runtime_open.cpp     opening a game directory
//   runtime_tick.cpp     boot and the frame tick
//   runtime_frame.cpp    keeping the composed frame (kept_frame.h)
//   runtime_commands.cpp the host's commands and restart
//   runtime_input.cpp    pointer, keys and choices
//   runtime_translation_control.cpp  the host's translation controls
//   runtime_slots.cpp    saving and loading slots
//   engine_state_report.cpp  the diagnostic report (diagnostic_snapshot.cpp: what it reads)
//   runtime_readouts.cpp   what the plug-in layer reads: text, pointer, cursor
//   runtime_display_settings.cpp  fonts, text scale, caches and the log sink
//   runtime_run_state.cpp  the run flags and counters (run_state.h), stopping,
//                          pausing, the read-message file, the game root
//   runtime_pointer_release.cpp  letting go of the pointer buttons
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/ringbuf.h"
#include "common/fnv1a.h"
#include "common/result.h"
#include "render/surface.h"
#include "runtime/input_types.h"
#include "runtime/kept_frame.h"
#include "runtime/run_state.h"
#include "runtime/runtime_config.h"
#include "runtime/runtime_error.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_readouts.h"
#include "runtime/slot_snapshot/runtime_save_snapshot.h"
#include "vm/vm.h"

namespace quorel {

// The tick's time rules.
inline constexpr double kLongestTick = 0.25;
inline constexpr double kIdleTick = 1.0 / 60.0;
inline constexpr double kSmallestRemainder = 1e-6;
inline constexpr double kLongestSubStep = 0.033;
inline constexpr std::uint64_t kVmBudgetPerSubStep = 1024;

// The script library run at boot and again after a load.
inline constexpr std::string_view kLibraryScript = "liblary.lib";

class Runtime {
 public:
  // Opens the game directory of the configuration. Never fails: every step
  // falls back to a default, and a foreign engine's game is only recorded
  // (boot refuses it).
  static Result<std::unique_ptr<Runtime>, RuntimeError> open(RuntimeConfig config);

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs the library script and starts the start script; a missing script is
  // logged, not an error. A refused game answers the refusal every time.
  Result<void, RuntimeError> boot();
  // Advances one host frame of `dt` seconds; answers whether still booted.
  bool tick(double dt);
  // Composes the frame when what it shows changed since it was composed; a
  // frame whose bytes did not change keeps its generation.
  void refresh_frame();
  // Composes the whole frame from the current state, whatever changed; keeps
  // it the way refresh_frame() does.
  void recompose_all();
  // What refresh_frame() would draw again now.
  FrameChange pending_frame_change() const;
  // The kept frame's checksum (fnv1a64_words), worked out when first asked
  // after the frame changed and kept as its frame_hash; the frame path
  // itself compares bytes and needs no checksum.
  std::uint64_t frame_checksum() const;

  // --- the kept frame, the run state and the counters (read only) -----------
  const KeptFrame& kept_frame() const { return kept_; }
  const Surface& frame() const { return kept_.frame(); }
  std::uint32_t frame_width() const { return kept_.frame_width(); }
  std::uint32_t frame_height() const { return kept_.frame_height(); }
  std::uint64_t frame_generation() const { return kept_.frame_generation(); }
  const RunState& run_state() const { return run_; }
  const RunCounters& counters() const { return counters_; }

  // --- what opening settled ---------------------------------------------------
  // Fixed after opening, except the auto speed the command rewrites.
  const RuntimeConfig& config() const { return config_; }
  const GameProbe& probe() const { return probe_; }
  const std::string& start_script() const { return start_script_; }
  // The canvas the host and the pointer code see.
  std::uint32_t screen_width() const { return screen_width_; }
  std::uint32_t screen_height() const { return screen_height_; }
  // Shared with the host's audio thread.
  const std::shared_ptr<AudioRing>& audio_ring() const { return audio_ring_; }

  // The host the script's steps in a tick call; *host when null. A caller may
  // put a wrapper of *host here (a fuzz target bounds what one input may
  // draw); it must outlive the ticks it serves.
  void set_script_host(Host* steps_host) { script_host_ = steps_host; }

  // --- fonts (called by the plug-in layer after opening) --------------------
  // Replaces the system fallback font list; answers its length.
  std::size_t set_system_fallback_fonts(std::vector<std::string> paths);
  Result<void, RuntimeError> add_font_file(const std::string& path);
  Result<void, RuntimeError> set_custom_font(const std::optional<std::string>& path);

  // --- what the player does -------------------------------------------------
  Result<void, RuntimeError> apply_command(const HostCommand& command);
  void handle_pointer(const PointerEvent& event);
  // Every pointer button up where the pointer last was (the app lost it).
  void release_pointer_buttons();
  void handle_key(std::int32_t code, bool pressed);
  void select_choice(std::int32_t choice_id);
  // Whether the shown text or the pending request changed, or the error text.
  Result<bool, std::string> submit_translation(std::string_view json);
  // Whether the pending translation request changed.
  bool set_translation_mode(std::int32_t enabled, bool show, std::uint64_t generation);
  // After a move on the 3D map: the view redrawn into layer 0 when due.
  void redraw_map3d();
  // A fresh VM state and host, then boot again; the error is boot's.
  Result<void, RuntimeError> restart();

  // --- save slots -------------------------------------------------------------
  // The slot's snapshot or flag file is a regular file in the save folder.
  bool slot_exists(std::int32_t slot) const;
  Result<void, RuntimeError> save_slot(std::int32_t slot);
  Result<void, RuntimeError> load_slot(std::int32_t slot);
  // A slot picked on the open save or load screen: saved, or loaded when it
  // holds a save; the outcome goes to the screen's status line (failures
  // only when `show_failures`), and the frame is refreshed.
  void pick_slot(std::int32_t slot, bool show_failures);

  // Writes skip_toggle or skip_held into the skip bit of the VM's skip
  // system variable.
  void update_skip_bit() { run_.write_skip_bit(vm.state); }

  // The engine-state report the log file holds, as two-space pretty JSON
  // with the frame's flat keys; "{}" only when it cannot be written.
  std::string engine_state_json() const;

  // --- the plug-in layer's display settings ---------------------------------
  // The text scale, clamped to 0.5..2; the frame is brought up to date.
  void set_text_scale(float scale);
  // Makes `path` the main font, building the text renderer for it when there
  // is none; nothing changes when it already is the main font (answers false).
  Result<bool, RuntimeError> set_primary_font(const std::string& path);
  // The fonts the text renderer holds, or its main font's path alone.
  std::vector<std::string> loaded_font_paths() const;
  // "force" (see parse_force_policy) draws every text in the custom font.
  void set_custom_font_policy(std::string_view policy);
  void set_translation_font_path(const std::optional<std::string>& path);
  void add_translation_fonts_dir(const std::string& path);
  // Empties the decoded-image, decoded-sound and glyph caches.
  void trim_caches();

  // --- what the plug-in layer reads ---------------------------------------
  CurrentText current_text() const;
  // The newest dialogue line as the host is shown it, or null.
  const ShownDialogue* shown_dialogue() const;
  PointerAndCursor pointer_and_cursor() const;
  // The cursor picture shown now, or null.
  const CursorImage* cursor_image() const;
  const WaitState& wait_state() const { return vm.state.wait_state; }
  // The id of the offered choice at `position` (from 0), when choices wait.
  std::optional<std::int32_t> offered_choice_id(std::size_t position) const;
  // The pending translation request while translation is on, or null.
  const std::string* translation_request() const;
  // The text-layout export as JSON and a NUL: the length, 0 for no content,
  // -2 when `len` is too small, -1 when it cannot be reported.
  std::int32_t copy_text_layout(std::uint64_t* out_sequence, std::uint8_t* buf,
                                std::size_t len);

  // --- run state --------------------------------------------------------------
  // Writes the read-message bits as "onemes.dat"; a failed write keeps the old file.
  void write_read_message_file();
  // The game stops: tick answers false from now on.
  void stop();
  void set_paused(bool paused);
  // The folder a host's game root names: the folder itself, or the data
  // folder below it that holds the game.
  static std::string game_root_of(const std::string& given, const GameFiles& files);

  // --- the engine it drives ------------------------------------------------
  // Both change through their own operations; the Runtime owns them.
  std::unique_ptr<RuntimeHost> host;
  Vm vm;

 private:
  Runtime(std::unique_ptr<RuntimeHost> host, RuntimeConfig config, GameProbe probe,
          std::string start_script, VmState state);

  void sub_step(double step);
  void take_screen_request();
  void end_finished_wait(std::uint32_t ms, bool skip);
  bool key_wait_ends(std::uint32_t ms, bool skip);
  void advance_map3d_wait(std::uint32_t ms);
  void offer_choices_for_translation();
  void mix_audio(double step);
  // Slot loading: the snapshot (false when it cannot be used), else the
  // flag files.
  bool load_snapshot(RuntimeSaveSnapshot snapshot);
  Result<void, RuntimeError> load_flag_files(std::int32_t slot);

  // Input steps shared by the commands, the pointer and the keys.
  enum class MapMove : std::uint8_t { Forward, Back, TurnLeft, TurnRight };
  void move_on_map(MapMove move);
  void refresh_now();
  void open_system_screen(SystemScreen screen);
  void close_system_screen();
  // Pages of the built-in screens; both clear the status when the page moved.
  void previous_save_page();
  void next_save_page();
  void toggle_window_or_close_backlog();
  void press_on_system_screen(const PointerEvent& event);
  void press_in_game(const PointerEvent& event);
  void key_on_system_screen(std::int32_t code);
  void key_on_map(std::int32_t code);
  void key_in_game(std::int32_t code);
  std::optional<std::int32_t> choice_of_region(const HitRegion& region) const;

  friend struct RuntimeTestAccess;  // tests that stage what opening settles

  RuntimeConfig config_;
  GameProbe probe_;
  std::string start_script_;
  std::uint32_t screen_width_ = 0;
  std::uint32_t screen_height_ = 0;
  std::shared_ptr<AudioRing> audio_ring_;
  Host* script_host_ = nullptr;
  KeptFrame kept_;
  RunState run_;
  RunCounters counters_;
  std::vector<float> dropped_audio_;  // render target for audio the full ring could not take
};

// Reads the read-message bits and the system flag file of the save folder
// into a fresh VM state (opening and restart).
void read_shared_save_files(RuntimeHost& host, VmState& state);

}  // namespace quorel
