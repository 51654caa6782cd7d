// The host records of the slot snapshot and their JSON form.
#include "runtime/slot_snapshot/host_snapshot.h"

#include <algorithm>

#include "vm/snapshot/vm_record_codecs.h"

namespace quorel {

// Sizes go from unsigned to signed with a clamp, while x and y pass unchanged. A width of
// 4294967295 is saved as 2147483647; any size up to 2147483647 is saved exactly, so restored_rect
// gives it back.
SavedRect saved_rect(const Rect& r) {
  return {r.x, r.y, static_cast<std::int32_t>(std::min<std::uint32_t>(r.width, INT32_MAX)),
          static_cast<std::int32_t>(std::min<std::uint32_t>(r.height, INT32_MAX))};
}

// The inverse for sizes, with a floor instead of a clamp: a saved height of -5 comes back as 0,
// and 300 stays 300.
Rect restored_rect(const SavedRect& r) {
  return {r.x, r.y, static_cast<std::uint32_t>(std::max(r.width, 0)),
          static_cast<std::uint32_t>(std::max(r.height, 0))};
}

// Splits the word into bytes from the low end, so R is the low byte: 0x80FF0010 saves as R 0x10, G
// 0x00, B 0xFF, A 0x80.
SavedColor saved_color(std::uint32_t rgba) {
  return {static_cast<std::uint8_t>(rgba), static_cast<std::uint8_t>(rgba >> 8),
          static_cast<std::uint8_t>(rgba >> 16), static_cast<std::uint8_t>(rgba >> 24)};
}

// Puts the bytes back in the order saved_color split them, so the two functions are exact inverses
// for every colour.
std::uint32_t restored_color(const SavedColor& c) {
  return std::uint32_t{c[0]} | (std::uint32_t{c[1]} << 8) | (std::uint32_t{c[2]} << 16) |
         (std::uint32_t{c[3]} << 24);
}

}  // namespace quorel

namespace quorel::json {

template <>
struct Description<SavedRect> {
  // The field order below is also the element order in array form, so reordering it changes how
  // existing array-form texts are read.
  static constexpr Form form = Form::Tuple;
  static constexpr auto fields = Fields{
      field("x", &SavedRect::x),
      field("y", &SavedRect::y),
      field("width", &SavedRect::width),
      field("height", &SavedRect::height),
  };
};

template <>
struct Description<CellOverride> {
  static constexpr Form form = Form::Tuple;
  // The same form as SavedRect; keep x, y, walkable in this order for array-form texts.
  static constexpr auto fields = Fields{
      field("x", &CellOverride::x),
      field("y", &CellOverride::y),
      field("walkable", &CellOverride::walkable),
  };
};

namespace {

// The page's own colour word and rectangle, in their saved forms.
struct ColorWordCodec {
  static void write(JsonWriter& w, std::uint32_t rgba) {
    // Goes through the saved four-byte form, so the word is written as its R, G, B, A bytes rather
    // than as one number.
    Codec<SavedColor>::write(w, saved_color(rgba));
  }
  static Res<std::uint32_t> read(JsonReader& r) {
    // QUOREL_TRY hands a failed colour read back to the caller before any conversion.
    QUOREL_TRY(const SavedColor c, Codec<SavedColor>::read(r));
    return restored_color(c);
  }
};

struct RectCodec {
  // Clamps through saved_rect and writes the SavedRect description, so the text bounds look like
  // any other saved rectangle.
  static void write(JsonWriter& w, const Rect& rect) { write_described(w, saved_rect(rect)); }
  static Res<Rect> read(JsonReader& r) {
    // A negative size read here is raised to 0 by restored_rect, not refused.
    QUOREL_TRY(const SavedRect rect, read_described<SavedRect>(r));
    return restored_rect(rect);
  }
};

}  // namespace

// The drawing lists are not saved.
template <>
struct Description<DialoguePage> {
  // color_rgba goes through ColorWordCodec, and text_bounds takes null or a rectangle through
  // RectCodec and may be left out.
  static constexpr auto fields = Fields{
      field("raw_text", &DialoguePage::raw_text),
      field("speaker", &DialoguePage::speaker, Presence::Optional),
      field("canonical_body", &DialoguePage::canonical_body),
      field("target_layer", &DialoguePage::target_layer),
      field("font_size", &DialoguePage::font_size),
      field<ColorWordCodec>("color_rgba", &DialoguePage::color_rgba),
      field("box_left", &DialoguePage::box_left),
      field("box_top", &DialoguePage::box_top),
      field("box_right", &DialoguePage::box_right),
      field("box_bottom", &DialoguePage::box_bottom),
      field<NullOr<Rect, RectCodec>>("text_bounds", &DialoguePage::text_bounds, Presence::Optional),
      field("last_cursor_y", &DialoguePage::last_cursor_y),
      field("last_msg_id", &DialoguePage::last_msg_id),
      field("line_breaks", &DialoguePage::line_breaks),
  };
};

template <>
struct Description<SavedAudioTrack> {
  // No form is declared here, unlike SavedRect; the list reader still takes each track in object
  // or array form.
  static constexpr auto fields = Fields{
      field("bus", &SavedAudioTrack::bus),
      field("channel", &SavedAudioTrack::channel),
      field("filename", &SavedAudioTrack::filename),
      field("looping", &SavedAudioTrack::looping),
  };
};

// Saves from before walkability changes were kept lack the overrides.
template <>
struct Description<Map3DSnapshot> {
  // map_name is optional; a missing overrides list leaves the member at its default, an empty
  // vector.
  static constexpr auto fields = Fields{
      field("map_name", &Map3DSnapshot::map_name, Presence::Optional),
      field("grid_x", &Map3DSnapshot::grid_x),
      field("grid_y", &Map3DSnapshot::grid_y),
      field("dir", &Map3DSnapshot::dir),
      field("height_offset", &Map3DSnapshot::height_offset),
      field("pitch_deg", &Map3DSnapshot::pitch_deg),
      field("time_of_day_code", &Map3DSnapshot::time_of_day_code),
      field("speed_scale", &Map3DSnapshot::speed_scale),
      field("move_mode", &Map3DSnapshot::move_mode),
      field("active_roam", &Map3DSnapshot::active_roam),
      field("render_enabled", &Map3DSnapshot::render_enabled),
      field("visible_over_2d", &Map3DSnapshot::visible_over_2d),
      field("cell_walkable_overrides", &Map3DSnapshot::cell_walkable_overrides,
            Presence::Defaulted),
  };
};

template <>
struct Description<HostRuntimeSnapshot> {
  // The fields marked Optional are exactly the std::optional members; the flags, curtain, dialogue
  // text, recent lines, map and audio carry no presence mark. active_page uses the DialoguePage
  // description above.
  static constexpr auto fields = Fields{
      field("layer0_png_b64", &HostRuntimeSnapshot::layer0_png_b64, Presence::Optional),
      field("active_text_layer", &HostRuntimeSnapshot::active_text_layer, Presence::Optional),
      field("text_layer_png_b64", &HostRuntimeSnapshot::text_layer_png_b64, Presence::Optional),
      field("text_box_rect", &HostRuntimeSnapshot::text_box_rect, Presence::Optional),
      field("pre_text_layer0_png_b64", &HostRuntimeSnapshot::pre_text_layer0_png_b64,
            Presence::Optional),
      field("char_active_png_b64", &HostRuntimeSnapshot::char_active_png_b64, Presence::Optional),
      field("char_active_visible", &HostRuntimeSnapshot::char_active_visible),
      field("sprites_visible", &HostRuntimeSnapshot::sprites_visible),
      field("screen_curtain_visible", &HostRuntimeSnapshot::screen_curtain_visible),
      field("screen_curtain_color", &HostRuntimeSnapshot::screen_curtain_color),
      field("screen_curtain_alpha", &HostRuntimeSnapshot::screen_curtain_alpha),
      field("active_page", &HostRuntimeSnapshot::active_page, Presence::Optional),
      field("current_dialogue", &HostRuntimeSnapshot::current_dialogue),
      field("recent_lines", &HostRuntimeSnapshot::recent_lines),
      field("map3d", &HostRuntimeSnapshot::map3d),
      field("active_audio", &HostRuntimeSnapshot::active_audio),
  };
};

}  // namespace quorel::json

namespace quorel {

using json::Codec;

void write_dialogue_page_json(JsonWriter& w, const std::optional<DialoguePage>& page) {
  // Pairs with read_dialogue_page_json, which takes null or a page.
  Codec<std::optional<DialoguePage>>::write(w, page);
}

// This is the same described form the map takes inside HostRuntimeSnapshot, so the two texts
// agree.
void write_map3d_json(JsonWriter& w, const Map3DSnapshot& map) { json::write_described(w, map); }

void write_audio_tracks_json(JsonWriter& w, const std::vector<SavedAudioTrack>& tracks) {
  // Each track is written by the SavedAudioTrack description.
  Codec<std::vector<SavedAudioTrack>>::write(w, tracks);
}

// Writes by the description above, in its field order.
void HostRuntimeSnapshot::to_json(JsonWriter& w) const { json::write_described(w, *this); }

Result<std::optional<DialoguePage>, SnapshotError> read_dialogue_page_json(JsonReader& r) {
  // Any failure inside the page, such as a bad colour array, comes back as this call's
  // SnapshotError.
  return Codec<std::optional<DialoguePage>>::read(r);
}

Result<Map3DSnapshot, SnapshotError> read_map3d_json(JsonReader& r) {
  // A missing overrides list is not a failure here, because of its Defaulted mark.
  return json::read_described<Map3DSnapshot>(r);
}

Result<std::vector<SavedAudioTrack>, SnapshotError> read_audio_tracks_json(JsonReader& r) {
  return Codec<std::vector<SavedAudioTrack>>::read(r);
}

Result<HostRuntimeSnapshot, SnapshotError> HostRuntimeSnapshot::from_json(JsonReader& r) {
  return json::read_described<HostRuntimeSnapshot>(r);
}

}  // namespace quorel
