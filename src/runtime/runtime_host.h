// The runtime host: the implementation of the VM's Host interface, a thin
// dispatcher over the records that hold what the scripts act on. Each family
// of operations owns one record, declared beside the code that implements it:
//   files_state.h      assets, save folder, settings   host_files.cpp, host_settings.cpp
//   scene_state.h      layers, portrait, fade, curtain  host_layers.cpp,
//                                                       host_screen_effects.cpp, host_portrait.cpp
//   dialogue_state.h   page, lines, text renderer       host_text_screen.cpp, compose_dialogue.cpp
//   screens_state.h    built-in screens, click regions  compose_system_screen.cpp,
//                                                       compose_choices.cpp, compose_backlog.cpp
//   pointer_state.h    pointer and cursor               host_pointer.cpp
//   audio_state.h      mixer, channels, sound cache     host_media.cpp
//   composition_state.h  what the frame was drawn from  host_composition.cpp
// and besides: runtime_host.cpp (construction, fonts), host_log.cpp (log
// lines, redaction), host_reset.cpp (back to a fresh game), host_anime_movie.cpp
// (animation slots, movies), host_map3d.cpp (the 3D map), host_snapshot.cpp
// (the host side of a slot save). What the frame shows is held in Revised
// values, so the composition sees every change without being told.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arc/settings.h"
#include "arc/vfs.h"
#include "audio/decode.h"
#include "audio/mixer.h"
#include "audio/sound_stream.h"
#include "formats/akb.h"
#include "formats/area.h"
#include "formats/cursor.h"
#include "platform/platform.h"
#include "render/anime.h"
#include "render/cdib.h"
#include "render/fade_sprite.h"
#include "render/hit_region.h"
#include "render/text/layout_export.h"
#include "render/text/text_layout.h"
#include "render/text/text_renderer.h"
#include "runtime/audio_state.h"
#include "runtime/bounded_cache.h"
#include "runtime/composition_state.h"
#include "runtime/dialogue_state.h"
#include "runtime/files_state.h"
#include "runtime/host_records.h"
#include "runtime/log_sink.h"
#include "runtime/map3d/map3d_state.h"
#include "runtime/pointer_state.h"
#include "runtime/revised.h"
#include "runtime/runtime_error.h"
#include "runtime/runtime_stats.h"
#include "runtime/save_dir.h"
#include "runtime/scene_state.h"
#include "runtime/screens_state.h"
#include "runtime/slot_labels.h"
#include "runtime/slot_snapshot/host_snapshot.h"
#include "runtime/translation/translation_state.h"
#include "vm/host.h"

namespace quorel {

inline constexpr std::int32_t kTitleMenuGroup = -100;
inline constexpr std::int32_t kTitleLoadChoice = -1001;

// Region ids of the built-in save and load screens; any other id there is a
// slot number.
inline constexpr std::int32_t kCloseRegion = 0;
inline constexpr std::int32_t kSaveModeRegion = 1001;
inline constexpr std::int32_t kLoadModeRegion = 1002;
inline constexpr std::int32_t kPreviousPageRegion = 1003;
inline constexpr std::int32_t kNextPageRegion = 1004;

class RuntimeHost final : public Host {
 public:
  // Builds the host of one opened game around its asset store and settings;
  // never fails (no font found just means no text renderer).
  RuntimeHost(AssetFs assets, std::filesystem::path save_root, GameSettings settings,
              std::uint32_t width, std::uint32_t height, std::uint32_t sample_rate,
              const std::optional<std::string>& fonts_dir,
              const Platform& platform = system_platform());
  RuntimeHost(const RuntimeHost&) = delete;
  RuntimeHost& operator=(const RuntimeHost&) = delete;

  // --- Host slots, in slot order ------------------------------------------
  Result<MesScript, VmError> load_script(ByteView name) override;
  std::optional<Bytes> read_data_file(const std::string& name) override;
  bool write_data_file(const std::string& name, ByteView bytes) override;
  std::optional<Bytes> read_save_file(const std::string& name) override;
  bool write_save_file(const std::string& name, ByteView bytes) override;
  std::optional<Bytes> capture_screen(std::uint32_t width, std::uint32_t height) override;
  void show_text(const TextEvent& event) override;
  void notify_msg_id(std::int32_t msg_id) override;
  void set_font(const std::string& name, std::int32_t style) override;
  void mouse_command(const MouseCommand& command) override;
  std::int32_t mouse_position() override;
  void anime_command(const AnimeCommand& command) override;
  bool anime_busy(const AnimeQuery& query) override;
  void audio_command(AudioBus bus, const AudioCommand& command) override;
  bool audio_busy(AudioBus bus, std::int32_t channel, bool flag) override;
  std::optional<LayerRect> layer_command(const LayerCommand& command) override;
  void set_sprite_visible(std::int32_t sprite_id, bool visible) override;
  void screen_command(const ScreenCommand& command) override;
  bool screen_curtain_visible() override;
  void transition_command(const TransitionCommand& command) override;
  void movie_command(const MovieCommand& command) override;
  bool movie_playing() override;
  VmValue ini_get(const std::string& section, const std::string& key,
                  const VmValue& default_value) override;
  void ini_set(const std::string& section, const std::string& key, VmValue value) override;
  bool key_state(std::int32_t key) override;
  void request_redraw() override;
  LocalTime local_time() override;
  void map3d_display(std::uint8_t code, std::int32_t value) override;
  void portrait_command(const PortraitCommand& command) override;
  std::optional<std::int32_t> map3d_command(const Map3dCommand& command) override;
  std::optional<Map3dPosition> map3d_position() override;
  std::uint64_t bump_title_counter() override;
  std::optional<WaitState> title_menu(std::int32_t new_game_choice_id) override;
  HostSyscallResult exec_syscall(std::int32_t subcmd, const std::vector<VmValue>& args,
                                 std::int32_t group_id,
                                 const std::vector<MenuChoiceInfo>& choices) override;
  HostSyscallResult fallback_syscall(std::int32_t category, std::int32_t subcmd,
                                     std::vector<VmValue>& eval_stack) override;

  // Streamed sounds decoded to their end go into the sound cache (when they
  // fit and no trim came since they started); streams whose voice is gone
  // are let go.
  void keep_finished_streams();
  // Lets go of every decoded picture and sound and the text renderer's
  // caches; sounds still decoding are not kept either.
  void trim_caches();

  // --- log and redaction ----------------------------------------------------
  // Redacts the message, keeps it in the message log and hands it to the log
  // sink (when one is installed) at engine level 1.
  void log(std::string_view message);
  // The save root as "<save>", then the game root as "<game>", cut to 512
  // bytes at a character boundary.
  std::string redact_paths(std::string_view message) const;

  // --- fonts ----------------------------------------------------------------
  Result<void, RuntimeError> add_font_file(const std::filesystem::path& path);
  Result<void, RuntimeError> set_custom_font(const std::optional<std::filesystem::path>& path);

  // --- cursor ---------------------------------------------------------------
  void select_cursor(std::int32_t number);
  void override_cursor(std::int32_t number);

  // --- text and screen ------------------------------------------------------
  void clear_current_dialogue(const std::optional<Rect>& area);
  void reset();
  void start_fade(std::int32_t step, std::uint32_t flags);
  void advance_effects(std::uint32_t elapsed_ms, bool skip);
  // Draws the 3D view into layer 0 when a redraw is due and the view is shown.
  void render_map3d_now();

  // Drops the dialogue page, the line being assembled and the dialogue live
  // translation knows of.
  void forget_dialogue_page();
  // The lookup AKB+ pictures find their base pictures through.
  PictureLookup picture_lookup() const;

  // --- slot saves --------------------------------------------------------------
  // What the player sees and hears, for a slot save; changes nothing.
  HostRuntimeSnapshot capture_snapshot() const;
  // Empties the saved parts (layers, effects, sounds, screens) and puts the
  // record back; what cannot be used stays empty.
  void restore_snapshot(const HostRuntimeSnapshot& saved);

  // --- frame ------------------------------------------------------------------
  // A fresh frame; what the runtime's kept frame was drawn from stays as it
  // was (the click regions and the export follow this frame).
  Surface compose_frame(const WaitState& wait);
  // The same into `frame`, reusing its buffer.
  void compose_frame_into(Surface& frame, const WaitState& wait);
  // The same, reusing the picture under the curtain when what it shows did
  // not change since it was drawn.
  void compose_overlays_into(Surface& frame, const WaitState& wait);
  // What the save and load screens show of the slots read so far.
  const SlotViewCache& slot_views() const { return screens.slot_views(); }
  // Whether moving the pointer between the two points changes the last
  // composed frame: only buttons lit under the pointer depend on it.
  bool hover_changes(std::int32_t from_x, std::int32_t from_y, std::int32_t to_x,
                     std::int32_t to_y) const;

  std::uint32_t canvas_width() const { return scene.layers.width(); }
  std::uint32_t canvas_height() const { return scene.layers.height(); }

  // Every file of the save folder goes through this; tests swap the system
  // calls of its writes.
  SaveFolder save_folder() const { return SaveFolder(files.save_root, files.save_io); }
  void set_save_io(std::shared_ptr<SaveIo> io) { files.save_io = std::move(io); }

  // --- state, one record per family of operations --------------------------
  FilesState files;
  SceneState scene;
  DialogueState dialogue;
  ScreensState screens;
  PointerState pointer;
  AudioState audio;
  Map3dState map3d;
  // The frame shows the translated text, so every change moves its revision.
  Revised<TranslationState> translation;
  AnimeSlots anime;
  MovieState movie;
  RuntimeStats stats;
  std::shared_ptr<LogSink> log_sink;

  // How the frame composed last (see composition_serial()) differs from one
  // composed from the state now.
  FrameChange frame_change(const WaitState& wait) const;
  // Moves with every composition.
  std::uint64_t composition_serial() const { return composed_.serial; }

 private:
  bool write_save_folder_file(const std::string& name, ByteView bytes);
  // The steps a restart and a slot restore share: layers, work buffers,
  // fades, shake and animation slots back to empty; every voice stopped.
  void clear_layers_and_effects();
  void stop_sounds();

  // Text and layers.
  std::optional<Rect> draw_text_piece(const TextEvent& e, std::uint64_t layer,
                                      const TextStyle& style, std::string& piece_text,
                                      std::vector<TextLayoutBox>& piece_boxes);
  void grow_layers_for(std::int64_t index);
  // The store index of a rectangle form's layer, grown into the list; none
  // for an empty rectangle or a layer id that addresses nothing.
  std::optional<std::int64_t> rect_target(std::int32_t layer, std::int32_t w, std::int32_t h);
  std::optional<LayerRect> apply_layer_form(const LayerCommand::SetLayerCount& f);
  std::optional<LayerRect> apply_layer_form(const LayerCommand::LoadImage& f);
  std::optional<LayerRect> apply_layer_form(const LayerCommand::NewLayer& f);
  std::optional<LayerRect> apply_layer_form(const LayerCommand::CopyRect& f);
  std::optional<LayerRect> apply_layer_form(const LayerCommand::CopyRectKeyed& f);
  std::optional<LayerRect> apply_layer_form(const LayerCommand::BlendRectAlpha& f);
  std::optional<LayerRect> apply_layer_form(const LayerCommand::FillRect& f);
  std::optional<LayerRect> apply_layer_form(const LayerCommand::HalveRect& f);
  std::optional<LayerRect> apply_layer_form(const LayerCommand::BlendRectConst& f);
  std::optional<LayerRect> apply_layer_form(const LayerCommand::SetAlphaRect& f);
  template <class Form>
  std::optional<LayerRect> apply_two_layer_form(const Form& f);
  std::optional<CachedImage> load_picture(const std::string& name);
  std::optional<Surface> decode_picture(const std::string& file_name, ByteView bytes);
  void load_rule_mask(std::int32_t id);
  std::optional<Surface> load_portrait(const std::string& name);

  // Sounds, movies, the map.
  // The looping sounds audible now, per (bus, channel) of their request.
  std::vector<SavedAudioTrack> looping_tracks() const;
  void play_sound(AudioBus bus, const AudioCommand::Play& play, float gain);
  void free_channel(AudioBus bus, std::int32_t channel);
  // The voice playing on the channel, when the mixer still has it.
  std::optional<std::uint64_t> channel_voice(AudioBus bus, std::int32_t channel) const;
  // The first candidate found: its name and bytes; a miss is recorded.
  std::optional<std::pair<std::string, Bytes>> find_sound_file(
      ResourceKind kind, const std::vector<std::string>& candidates, const std::string& file_name);
  void load_movie(const std::string& file_name);

  // Composition.
  bool page_visible() const;
  void put_text_layer(Surface& frame);
  std::uint32_t message_window_colour() const;
  // Right to left: the text has such characters and its paragraph or the
  // translation's language runs that way.
  bool rtl_text(std::string_view text) const;
  void compose_dialogue(Surface& frame, std::vector<TextLayoutBlock>& blocks);
  void draw_overlay_window(Surface& frame, const DialoguePage& page, const std::string& body,
                           const std::optional<std::string>& speaker,
                           std::vector<TextLayoutBlock>& blocks);
  void draw_choice_buttons(Surface& frame, const WaitState::WaitSelect& select,
                           std::vector<TextLayoutBlock>& blocks);
  void draw_backlog(Surface& frame);
  void draw_system_screen(Surface& frame);

  // The frame as far as layer 0, portrait, dialogue and fade draw it, with
  // its text blocks: the part the curtain and later steps draw over.
  void compose_lower();
  void compose_upper(Surface& frame, const WaitState& wait);
  LowerInputs lower_inputs() const;
  UpperInputs upper_inputs(const WaitState& wait) const;
  bool minimap_unchanged() const;
  void keep_minimap_inputs(bool shown);
  const std::optional<Rect>& bounds_of(KnownBounds& known, std::uint64_t revision,
                                       const Surface& picture);
  CompositionState composed_;
  bool lit_under_pointer(const Rect& r);
};

// The path a save-folder file name stands for (see SaveFolder::resolve).
std::optional<std::filesystem::path> resolve_save_path(const RuntimeHost& host,
                                                       std::string_view name);

// The image files a picture name may be stored under, first hit wins:
// (the candidate's name, its bytes), or none (recorded as a missing layer).
std::optional<std::pair<std::string, Bytes>> image_file_candidates(const RuntimeHost& host,
                                                                    ByteView name);

// The resource kind and the file names to try for a sound on a bus.
std::pair<ResourceKind, std::vector<std::string>> audio_file_candidates(AudioBus bus,
                                                                        std::string_view name);

}  // namespace quorel
