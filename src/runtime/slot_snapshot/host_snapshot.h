// The host side of a slot snapshot: what the player saw and heard when the
// slot was saved (the pictures as base64 PNG texts, the dialogue page, the
// curtain, the 3D map and the looping sounds), and its JSON form.
//
// Writers append compact text in field order and cannot fail. Readers take the
// reader placed before the value and leave it just behind it, or refuse (a
// refusal refuses the whole slot snapshot); records come in object or array
// form.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json_writer.h"
#include "render/surface.h"
#include "runtime/slot_snapshot/dialogue_page.h"
#include "vm/snapshot/json_reader.h"
#include "vm/state.h"

namespace quorel {

// x, y, width, height as saved; a negative size is possible in the text and
// raised to 0 when restored.
struct SavedRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const SavedRect&) const = default;
};

// R, G, B, A.
using SavedColor = std::array<std::uint8_t, 4>;

// The runtime's rectangles and colours in their saved forms and back. A size
// past the signed range is saved as the largest signed size; a negative saved
// size is restored as 0. Colours are kept with R in the low byte.
SavedRect saved_rect(const Rect& r);
Rect restored_rect(const SavedRect& r);
SavedColor saved_color(std::uint32_t rgba);
std::uint32_t restored_color(const SavedColor& c);

// A walkability change made by script since the last map load.
struct CellOverride {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool walkable = false;
  bool operator==(const CellOverride&) const = default;
};

// What a save keeps of the map mode; camera, animation and region state are
// rebuilt on restore.
struct Map3DSnapshot {
  std::optional<std::string> map_name;
  std::int32_t grid_x = 0;
  std::int32_t grid_y = 0;
  std::int32_t dir = 0;
  float height_offset = 0.0f;
  float pitch_deg = 0.0f;
  std::int32_t time_of_day_code = 0;
  float speed_scale = 1.0f;
  std::int32_t move_mode = 0;
  bool active_roam = false;
  bool render_enabled = false;
  bool visible_over_2d = true;
  std::vector<CellOverride> cell_walkable_overrides;
  bool operator==(const Map3DSnapshot&) const = default;
};

// A snapshot keeps the runtime's own page record (without its drawing lists):
// the colour is written as R, G, B, A and the text bounds as a rectangle.
using SavedDialoguePage = DialoguePage;

// A sound that was playing in a loop, as its play request named it.
struct SavedAudioTrack {
  AudioBus bus = AudioBus::Music;
  std::int32_t channel = 0;
  std::string filename;
  bool looping = true;
  bool operator==(const SavedAudioTrack&) const = default;
};

struct HostRuntimeSnapshot {
  std::optional<std::string> layer0_png_b64;
  // Layer index, or the work buffers -2 and -3 stored as 2^64 - 2 and 2^64 - 3.
  std::optional<std::uint64_t> active_text_layer;
  std::optional<std::string> text_layer_png_b64;
  std::optional<SavedRect> text_box_rect;
  std::optional<std::string> pre_text_layer0_png_b64;
  std::optional<std::string> char_active_png_b64;
  bool char_active_visible = false;
  std::map<std::int32_t, bool> sprites_visible;
  bool screen_curtain_visible = false;
  SavedColor screen_curtain_color{0, 0, 0, 255};
  std::uint8_t screen_curtain_alpha = 0;
  std::optional<DialoguePage> active_page;
  std::string current_dialogue;
  std::vector<std::string> recent_lines;
  Map3DSnapshot map3d;
  std::vector<SavedAudioTrack> active_audio;

  void to_json(JsonWriter& w) const;
  // Object or array form.
  static Result<HostRuntimeSnapshot, SnapshotError> from_json(JsonReader& r);
  bool operator==(const HostRuntimeSnapshot&) const = default;
};

void write_dialogue_page_json(JsonWriter& w, const std::optional<DialoguePage>& page);
void write_map3d_json(JsonWriter& w, const Map3DSnapshot& map);
void write_audio_tracks_json(JsonWriter& w, const std::vector<SavedAudioTrack>& tracks);

// Null or a page.
Result<std::optional<DialoguePage>, SnapshotError> read_dialogue_page_json(JsonReader& r);
Result<Map3DSnapshot, SnapshotError> read_map3d_json(JsonReader& r);
// The list; each track in object or array form.
Result<std::vector<SavedAudioTrack>, SnapshotError> read_audio_tracks_json(JsonReader& r);

}  // namespace quorel
