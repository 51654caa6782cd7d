// The runtime host: the implementation of the VM's Host interface and the
// owner of everything the scripts act on (asset store, layers, text, mixer,
// save folder, UI state). The class only declares; each family of host
// operations lives in its own file:
//   runtime_host.cpp       construction and the font operations
//   host_log.cpp           log lines, path redaction
//   host_files.cpp         scripts, data files, save-folder files
//   host_settings.cpp      settings, keys, clock, title menu, pass-through calls
//   host_pointer.cpp       pointer and cursor
//   host_text_screen.cpp   script text and the dialogue page
//   host_layers.cpp        layer commands and pictures
//   host_screen_effects.cpp  curtain, fades, transitions, capture, effects advance
//   host_portrait.cpp      the character portrait
//   host_reset.cpp         back to a fresh game
//   host_composition.cpp   the composed frame (compose_*.cpp: its parts)
//   host_media.cpp         sounds
//   host_anime_movie.cpp   animation slots and movies
//   host_map3d.cpp         the 3D map's display, commands and position
//   host_snapshot.cpp      the host side of a slot save, taken and put back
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
#include "formats/cursor.h"
#include "render/anime.h"
#include "formats/area.h"
#include "render/cdib.h"
#include "render/fade_sprite.h"
#include "render/hit_region.h"
#include "render/text/layout_export.h"
#include "render/text/text_layout.h"
#include "render/text/text_renderer.h"
#include "runtime/bounded_cache.h"
#include "runtime/host_records.h"
#include "runtime/log_sink.h"
#include "runtime/neighbour_states.h"
#include "runtime/runtime_error.h"
#include "runtime/runtime_stats.h"
#include "runtime/save_dir.h"
#include "runtime/slot_labels.h"
#include "vm/host.h"
#include "vm/snapshot/host_snapshot.h"

namespace quorel {

inline constexpr std::size_t kHostLayerCount = 32;
inline constexpr std::size_t kRecentLinesLimit = 256;
inline constexpr std::size_t kImageCacheEntries = 128;
inline constexpr std::size_t kSoundCacheEntries = 32;

inline constexpr std::int32_t kTitleMenuGroup = -100;
inline constexpr std::int32_t kTitleLoadChoice = -1001;

// Region ids of the built-in save and load screens; any other id there is a
// slot number.
inline constexpr std::int32_t kCloseRegion = 0;
inline constexpr std::int32_t kSaveModeRegion = 1001;
inline constexpr std::int32_t kLoadModeRegion = 1002;
inline constexpr std::int32_t kPreviousPageRegion = 1003;
inline constexpr std::int32_t kNextPageRegion = 1004;
inline constexpr std::uint32_t kSavePages = 10;

class RuntimeHost final : public Host {
 public:
  // Builds the host of one opened game around its asset store and settings;
  // never fails (no font found just means no text renderer).
  RuntimeHost(AssetFs assets, std::filesystem::path save_root, GameSettings settings,
              std::uint32_t width, std::uint32_t height, std::uint32_t sample_rate,
              const std::optional<std::string>& fonts_dir);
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
  void apply_cursor(std::optional<std::vector<CursorImage>> images);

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
  Surface compose_frame(const WaitState& wait);
  // The same into `frame`, reusing its buffer.
  void compose_frame_into(Surface& frame, const WaitState& wait);
  // The same, reusing the picture under the curtain from the last
  // composition: for frames where only `overlay_dirty` was set.
  void compose_overlays_into(Surface& frame, const WaitState& wait);
  // The portrait shown; keeps the known drawn area of the portrait current.
  void set_active_portrait(std::optional<Surface> portrait);
  // What the save and load screens show of the slots read so far.
  const SlotViewCache& slot_views() const { return slot_views_; }
  // Whether moving the pointer between the two points changes the last
  // composed frame: only buttons lit under the pointer depend on it.
  bool hover_changes(std::int32_t from_x, std::int32_t from_y, std::int32_t to_x,
                     std::int32_t to_y) const;

  std::uint32_t canvas_width() const { return layers.width(); }
  std::uint32_t canvas_height() const { return layers.height(); }

  // Every file of the save folder goes through this; tests swap the system
  // calls of its writes.
  SaveFolder save_folder() const { return SaveFolder(save_root, save_io_); }
  void set_save_io(std::shared_ptr<SaveIo> io) { save_io_ = std::move(io); }

  // --- state (the records other parts of the runtime read and write) --------
  std::optional<std::int64_t> active_text_layer;  // -2 and -3 name the work buffers
  AssetFs assets;
  std::filesystem::path save_root;
  GameSettings settings;
  CdibStore layers;
  AnimeSlots anime;
  std::vector<HitRegion> choice_regions;
  std::vector<HitRegion> system_regions;
  TranslationState translation;
  Mixer mixer;
  std::vector<CursorSet> cursor_sets;
  std::string font_name;
  Map3dState map3d;
  std::deque<std::string> recent_lines;  // oldest first, at most 256
  std::string current_line;
  RuntimeStats stats;
  std::optional<FadeSprite> fade_sprite;
  std::optional<std::vector<std::uint8_t>> pending_rule_mask;
  std::optional<Surface> char_loaded;
  std::optional<Surface> char_staged;
  std::optional<Surface> char_active;  // set through set_active_portrait()
  std::optional<ShakeState> shake;
  std::optional<TextRenderer> text_renderer;
  std::optional<Surface> pre_text_layer0;
  std::optional<DialoguePage> active_page;
  MovieState movie;
  std::optional<std::vector<CursorImage>> installed_cursor;
  std::optional<ShownDialogue> shown_dialogue;
  std::optional<std::string> system_status;
  std::map<std::pair<AudioBus, std::int32_t>, std::uint64_t> channel_voices;
  std::map<std::pair<AudioBus, std::int32_t>, ChannelTrack> channel_tracks;
  BoundedCache<CachedImage> image_cache{kImageCacheEntries, kDecodedCacheByteBudget};
  BoundedCache<CachedSound> sound_cache{kSoundCacheEntries, kDecodedCacheByteBudget};
  // Settings written by scripts, keyed by ASCII-lower-cased (section, key).
  std::map<std::pair<std::string, std::string>, VmValue> settings_overrides;
  std::map<std::string, std::vector<AreaEntry>> area_tables;  // lower-cased file name
  std::map<std::int32_t, bool> sprites_visible;
  std::map<std::int32_t, bool> key_states;
  std::uint32_t cursor_frame_timer = 0;
  std::uint64_t cursor_image_serial = 0;
  std::uint64_t pointer_warp_count = 0;
  std::uint64_t dialogue_serial = 0;
  std::shared_ptr<LogSink> log_sink;
  TextLayoutExport layout_export;
  std::optional<Rect> text_box_rect;
  std::uint32_t screen_curtain_color = kOpaqueBlack;
  std::uint32_t output_sample_rate = 0;
  std::int32_t pointer_x = 0;
  std::int32_t pointer_y = 0;
  std::int32_t script_cursor = 0;
  std::int32_t cursor_override = -1;  // -1: none
  std::uint64_t cursor_frame_index = 0;
  std::int32_t font_style = 0;
  float text_scale = 1.0f;
  std::uint32_t save_page = 0;
  bool screen_curtain_shown = false;  // the slot of the same name answers it
  bool char_active_visible = false;
  bool cursor_shown = true;
  bool window_hidden = false;
  bool backlog_open = false;
  bool skip_active = false;
  // Something the frame shows changed (the whole frame is drawn again).
  bool dirty = true;
  // Only the curtain, the shake or the lit buttons changed: what lies under
  // the curtain is kept from the last composition.
  bool overlay_dirty = false;
  SystemScreen system_screen = SystemScreen::Closed;
  std::optional<SystemScreen> pending_screen;
  TextEncoding text_encoding = TextEncoding::ShiftJis;
  std::uint8_t screen_curtain_alpha = 0;
  std::uint8_t screen_curtain_target = 0;
  std::uint8_t screen_curtain_speed = 255;  // 255: instant
  std::uint8_t char_active_alpha = 0;
  std::uint8_t char_active_target = 0;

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
  void show_portrait(std::uint8_t start_alpha);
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

  // Streamed plays until their decode is whole: first plays, kept then in
  // the sound cache under `key`, and replays of long cached sounds (no key),
  // whose failures are still to be told.
  struct PendingStream {
    std::optional<std::string> key;
    std::string file_name;
    std::shared_ptr<VoiceFeed> feed;
    std::uint64_t trims = 0;  // `cache_trims_` when it started
  };
  std::vector<PendingStream> pending_streams_;
  // Raised by every trim: a stream started before one is not cached.
  std::uint64_t cache_trims_ = 0;
  std::shared_ptr<SaveIo> save_io_ = system_save_io();
  SlotViewCache slot_views_;
  // The frame as far as layer 0, portrait, dialogue and fade draw it, with
  // its text blocks: the part the curtain and later steps draw over.
  void compose_lower();
  void compose_upper(Surface& frame, const WaitState& wait);
  // The picture's drawn area, remembered by its revision.
  struct KnownBounds {
    std::uint64_t revision = 0;
    std::optional<Rect> bounds;
  };
  const std::optional<Rect>& bounds_of(KnownBounds& known, std::uint64_t revision,
                                       const Surface& picture);
  Surface lower_frame_;
  std::vector<TextLayoutBlock> lower_blocks_;
  bool lower_valid_ = false;
  std::uint64_t portrait_revision_ = 0;
  KnownBounds portrait_bounds_;
  KnownBounds text_layer_bounds_;
  // The rectangles the last composed frame drew lit when the pointer was in
  // them.
  std::vector<Rect> hover_rects_;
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
