// The host records of the slot snapshot and their JSON form.
#include "vm/snapshot/host_snapshot.h"

#include "vm/snapshot/json_record.h"
#include "vm/snapshot/vm_records_json.h"

namespace quorel {

using json::FieldSpec;
using json::Presence;

namespace {

using namespace json::presence;

// Members of the host record, in the order to_json writes them. read_record hands its callback
// each member's index in this table, and the switch in from_json maps that index to a member. A
// field added or moved here therefore needs the writer and that switch changed to match. The seven
// O entries are exactly the members to_json can write as null.
constexpr std::array<FieldSpec, 16> kHostFields{{
    {"layer0_png_b64", O},
    {"active_text_layer", O},
    {"text_layer_png_b64", O},
    {"text_box_rect", O},
    {"pre_text_layer0_png_b64", O},
    {"char_active_png_b64", O},
    {"char_active_visible", R},
    {"sprites_visible", R},
    {"screen_curtain_visible", R},
    {"screen_curtain_color", R},
    {"screen_curtain_alpha", R},
    {"active_page", O},
    {"current_dialogue", R},
    {"recent_lines", R},
    {"map3d", R},
    {"active_audio", R},
}};

// Members of a dialogue page, in write_dialogue_page_json's order and indexed by the switch in
// read_dialogue_page_json, whose default case takes index 13, line_breaks. speaker and
// text_bounds, the two O entries, are the page's nullable members.
constexpr std::array<FieldSpec, 14> kPageFields{{
    {"raw_text", R},
    {"speaker", O},
    {"canonical_body", R},
    {"target_layer", R},
    {"font_size", R},
    {"color_rgba", R},
    {"box_left", R},
    {"box_top", R},
    {"box_right", R},
    {"box_bottom", R},
    {"text_bounds", O},
    {"last_cursor_y", R},
    {"last_msg_id", R},
    {"line_breaks", R},
}};

// Members of one audio track object; read_audio_tracks_json's switch maps index 0 to bus through
// index 3 to looping, so it must keep this order.
constexpr std::array<FieldSpec, 4> kTrackFields{{
    {"bus", R},
    {"channel", R},
    {"filename", R},
    {"looping", R},
}};

// Members of the 3D map record. cell_walkable_overrides is the only D entry, and read_map3d_json
// fills a default-constructed Map3DSnapshot, so that member starts from the record's own default
// value.
constexpr std::array<FieldSpec, 13> kMapFields{{
    {"map_name", O},
    {"grid_x", R},
    {"grid_y", R},
    {"dir", R},
    {"height_offset", R},
    {"pitch_deg", R},
    {"time_of_day_code", R},
    {"speed_scale", R},
    {"move_mode", R},
    {"active_roam", R},
    {"render_enabled", R},
    {"visible_over_2d", R},
    {"cell_walkable_overrides", D},
}};

// An absent string becomes JSON null, which read_optional_string turns back into an empty
// optional.
void write_optional_string(JsonWriter& w, const std::optional<std::string>& s) {
  if (s) {
    w.string(*s);
  } else {
    w.null();
  }
}

// A rectangle is the four-element array [x, y, width, height], the order read_rect assigns back;
// e.g. x=10, y=20, width=300, height=80 gives [10,20,300,80].
void write_rect(JsonWriter& w, const SavedRect& rect) {
  w.raw('[');
  w.i32(rect.x);
  w.raw(',');
  w.i32(rect.y);
  w.raw(',');
  w.i32(rect.width);
  w.raw(',');
  w.i32(rect.height);
  w.raw(']');
}

// Null for no rectangle; read_optional_rect reverses it.
void write_optional_rect(JsonWriter& w, const std::optional<SavedRect>& rect) {
  if (rect) {
    write_rect(w, *rect);
  } else {
    w.null();
  }
}

// Every channel is written as an unsigned number. read_color accepts exactly four entries, each
// 0–255, so only a color of that shape reads back.
void write_color(JsonWriter& w, const SavedColor& c) {
  w.raw('[');
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (i != 0) w.raw(',');
    w.u64(c[i]);
  }
  w.raw(']');
}

// A fixed group: a JSON array of exactly `n` elements, each read by
// read_element(i).
template <class ReadElement>
json::Status read_fixed_group(JsonReader& r, std::size_t n, ReadElement&& read_element) {
  // open_array spends one level of the reader's depth; the ']' met by next_element closes it
  // again.
  QUOREL_TRY_VOID(r.open_array());
  bool first = true;
  // Each of the n elements must be present: with n = 4, [1,2,3] meets ']' at i = 3 and is refused
  // as too short.
  for (std::size_t i = 0; i < n; ++i) {
    QUOREL_TRY(const bool more, r.next_element(first));
    if (!more) return Err(r.error("fixed group too short"));
    QUOREL_TRY_VOID(read_element(i));
  }
  // After the n-th element only ']' may follow; with n = 4, [1,2,3,4,5] finds a fifth element here
  // and is refused as too long.
  QUOREL_TRY(const bool extra, r.next_element(first));
  if (extra) return Err(r.error("fixed group too long"));
  return {};
}

JsonResult<SavedRect> read_rect(JsonReader& r) {
  // The four numbers wait in `v` until all are read, so a refused array yields no partial
  // rectangle.
  std::array<std::int32_t, 4> v{};
  QUOREL_TRY_VOID(read_fixed_group(r, 4, [&](std::size_t i) -> json::Status {
    QUOREL_JSON_READ(v[i], r.read_i32());
    return {};
  }));
  return SavedRect{v[0], v[1], v[2], v[3]};
}

// A null is taken first; any other value must be a full four-number rectangle.
JsonResult<std::optional<SavedRect>> read_optional_rect(JsonReader& r) {
  QUOREL_TRY(const bool none, r.read_null_if_present());
  if (none) return std::optional<SavedRect>();
  QUOREL_TRY(SavedRect rect, read_rect(r));
  return std::optional<SavedRect>(rect);
}

JsonResult<SavedColor> read_color(JsonReader& r) {
  SavedColor c{};
  // Each entry must fit in a byte: read_u8 refuses 256 or a negative number.
  QUOREL_TRY_VOID(read_fixed_group(r, 4, [&](std::size_t i) -> json::Status {
    QUOREL_JSON_READ(c[i], r.read_u8());
    return {};
  }));
  return c;
}

JsonResult<std::optional<std::string>> read_optional_string(JsonReader& r) {
  QUOREL_TRY(const bool none, r.read_null_if_present());
  if (none) return std::optional<std::string>();
  QUOREL_TRY(std::string s, r.read_string());
  return std::optional<std::string>(std::move(s));
}

// Each override is a three-element array [x, y, walkable], the shape write_map3d_json writes; e.g.
// [[3,4,false]] yields one override at x=3, y=4 that is not walkable.
JsonResult<std::vector<CellOverride>> read_overrides(JsonReader& r) {
  std::vector<CellOverride> out;
  QUOREL_TRY_VOID(json::read_list(r, [&]() -> json::Status {
    CellOverride o;
    QUOREL_TRY_VOID(read_fixed_group(r, 3, [&](std::size_t i) -> json::Status {
      if (i == 0) {
        QUOREL_JSON_READ(o.x, r.read_i32());
      } else if (i == 1) {
        QUOREL_JSON_READ(o.y, r.read_i32());
      } else {
        QUOREL_JSON_READ(o.walkable, r.read_bool());
      }
      return {};
    }));
    out.push_back(o);
    return {};
  }));
  return out;
}

JsonResult<std::vector<std::string>> read_string_list(JsonReader& r) {
  std::vector<std::string> out;
  QUOREL_TRY_VOID(json::read_list(r, [&]() -> json::Status {
    QUOREL_TRY(std::string s, r.read_string());
    out.push_back(std::move(s));
    return {};
  }));
  return out;
}

// Sprite visibility is an object keyed by integer ids. `out[key]` overwrites, so an id given twice
// keeps its later value.
JsonResult<std::map<std::int32_t, bool>> read_sprites(JsonReader& r) {
  std::map<std::int32_t, bool> out;
  QUOREL_TRY_VOID(json::read_int_keyed_map<std::int32_t>(r, [&](std::int32_t key) -> json::Status {
    QUOREL_JSON_READ(out[key], r.read_bool());
    return {};
  }));
  return out;
}

}  // namespace

// Null stands for no page; otherwise the page is an object with the fourteen members of
// kPageFields in the same order.
void write_dialogue_page_json(JsonWriter& w, const std::optional<SavedDialoguePage>& page) {
  if (!page) {
    w.null();
    return;
  }
  const SavedDialoguePage& p = *page;
  w.raw("{\"raw_text\":");
  w.string(p.raw_text);
  w.raw(",\"speaker\":");
  write_optional_string(w, p.speaker);
  w.raw(",\"canonical_body\":");
  w.string(p.canonical_body);
  w.raw(",\"target_layer\":");
  // target_layer and line_breaks go out as unsigned numbers and are read back with read_u64.
  w.u64(p.target_layer);
  w.raw(",\"font_size\":");
  w.f32(p.font_size);
  w.raw(",\"color_rgba\":");
  write_color(w, p.color_rgba);
  w.raw(",\"box_left\":");
  w.i32(p.box_left);
  w.raw(",\"box_top\":");
  w.i32(p.box_top);
  w.raw(",\"box_right\":");
  w.i32(p.box_right);
  w.raw(",\"box_bottom\":");
  w.i32(p.box_bottom);
  w.raw(",\"text_bounds\":");
  write_optional_rect(w, p.text_bounds);
  w.raw(",\"last_cursor_y\":");
  w.i32(p.last_cursor_y);
  w.raw(",\"last_msg_id\":");
  w.i32(p.last_msg_id);
  w.raw(",\"line_breaks\":");
  w.u64(p.line_breaks);
  w.raw('}');
}

// Writes every member of kMapFields, including cell_walkable_overrides as [] when it is empty.
void write_map3d_json(JsonWriter& w, const Map3DSnapshot& m) {
  w.raw("{\"map_name\":");
  write_optional_string(w, m.map_name);
  w.raw(",\"grid_x\":");
  w.i32(m.grid_x);
  w.raw(",\"grid_y\":");
  w.i32(m.grid_y);
  w.raw(",\"dir\":");
  w.i32(m.dir);
  w.raw(",\"height_offset\":");
  w.f32(m.height_offset);
  w.raw(",\"pitch_deg\":");
  w.f32(m.pitch_deg);
  w.raw(",\"time_of_day_code\":");
  w.i32(m.time_of_day_code);
  w.raw(",\"speed_scale\":");
  w.f32(m.speed_scale);
  w.raw(",\"move_mode\":");
  w.i32(m.move_mode);
  w.raw(",\"active_roam\":");
  w.boolean(m.active_roam);
  w.raw(",\"render_enabled\":");
  w.boolean(m.render_enabled);
  w.raw(",\"visible_over_2d\":");
  w.boolean(m.visible_over_2d);
  // Overrides are written inline as nested [x,y,walkable] arrays, the shape read_overrides reads.
  w.raw(",\"cell_walkable_overrides\":[");
  for (std::size_t i = 0; i < m.cell_walkable_overrides.size(); ++i) {
    const CellOverride& o = m.cell_walkable_overrides[i];
    if (i != 0) w.raw(',');
    w.raw('[');
    w.i32(o.x);
    w.raw(',');
    w.i32(o.y);
    w.raw(',');
    w.boolean(o.walkable);
    w.raw(']');
  }
  w.raw("]}");
}

// Tracks become an array of objects. The bus is written by its name from audio_bus_name and read
// back through read_audio_bus_json.
void write_audio_tracks_json(JsonWriter& w, const std::vector<SavedAudioTrack>& tracks) {
  w.raw('[');
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const SavedAudioTrack& t = tracks[i];
    if (i != 0) w.raw(',');
    w.raw("{\"bus\":");
    w.string(audio_bus_name(t.bus));
    w.raw(",\"channel\":");
    w.i32(t.channel);
    w.raw(",\"filename\":");
    w.string(t.filename);
    w.raw(",\"looping\":");
    w.boolean(t.looping);
    w.raw('}');
  }
  w.raw(']');
}

// Writes the sixteen host members in kHostFields order as one compact object, with nested records
// going through the writers above.
void HostRuntimeSnapshot::to_json(JsonWriter& w) const {
  w.raw("{\"layer0_png_b64\":");
  write_optional_string(w, layer0_png_b64);
  w.raw(",\"active_text_layer\":");
  // active_text_layer has no helper: a present layer is an unsigned number and an absent one is
  // null, the pair that case 1 of from_json reads.
  if (active_text_layer) {
    w.u64(*active_text_layer);
  } else {
    w.null();
  }
  w.raw(",\"text_layer_png_b64\":");
  write_optional_string(w, text_layer_png_b64);
  w.raw(",\"text_box_rect\":");
  write_optional_rect(w, text_box_rect);
  w.raw(",\"pre_text_layer0_png_b64\":");
  write_optional_string(w, pre_text_layer0_png_b64);
  w.raw(",\"char_active_png_b64\":");
  write_optional_string(w, char_active_png_b64);
  w.raw(",\"char_active_visible\":");
  w.boolean(char_active_visible);
  // The sprite map is written in the std::map's ascending id order, with keys through int_key;
  // read_sprites reads them back as an int-keyed map.
  w.raw(",\"sprites_visible\":{");
  bool first = true;
  for (const auto& [id, shown] : sprites_visible) {
    if (!first) w.raw(',');
    first = false;
    w.int_key(id);
    w.raw(':');
    w.boolean(shown);
  }
  w.raw("},\"screen_curtain_visible\":");
  w.boolean(screen_curtain_visible);
  w.raw(",\"screen_curtain_color\":");
  write_color(w, screen_curtain_color);
  w.raw(",\"screen_curtain_alpha\":");
  // The curtain alpha is written unsigned and read back with read_u8, which accepts 0–255.
  w.u64(screen_curtain_alpha);
  w.raw(",\"active_page\":");
  write_dialogue_page_json(w, active_page);
  w.raw(",\"current_dialogue\":");
  w.string(current_dialogue);
  // recent_lines is a plain array of strings, read back by read_string_list.
  w.raw(",\"recent_lines\":[");
  for (std::size_t i = 0; i < recent_lines.size(); ++i) {
    if (i != 0) w.raw(',');
    w.string(recent_lines[i]);
  }
  w.raw("],\"map3d\":");
  write_map3d_json(w, map3d);
  w.raw(",\"active_audio\":");
  write_audio_tracks_json(w, active_audio);
  w.raw('}');
}

// A leading null gives an empty optional, mirroring write_dialogue_page_json; any other value must
// be a page object.
Result<std::optional<SavedDialoguePage>, SnapshotError> read_dialogue_page_json(JsonReader& r) {
  QUOREL_TRY(const bool none, r.read_null_if_present());
  if (none) return std::optional<SavedDialoguePage>();
  SavedDialoguePage p;
  // `i` is the position in kPageFields of the member just met, so case k fills the k-th entry. The
  // page is built locally and returned only after every member has been read.
  QUOREL_TRY_VOID(json::read_record(r, kPageFields, [&](std::size_t i) -> json::Status {
    switch (i) {
      case 0: QUOREL_JSON_READ(p.raw_text, r.read_string()); break;
      case 1: QUOREL_JSON_READ(p.speaker, read_optional_string(r)); break;
      case 2: QUOREL_JSON_READ(p.canonical_body, r.read_string()); break;
      case 3: QUOREL_JSON_READ(p.target_layer, r.read_u64()); break;
      case 4: QUOREL_JSON_READ(p.font_size, r.read_f32()); break;
      case 5: QUOREL_JSON_READ(p.color_rgba, read_color(r)); break;
      case 6: QUOREL_JSON_READ(p.box_left, r.read_i32()); break;
      case 7: QUOREL_JSON_READ(p.box_top, r.read_i32()); break;
      case 8: QUOREL_JSON_READ(p.box_right, r.read_i32()); break;
      case 9: QUOREL_JSON_READ(p.box_bottom, r.read_i32()); break;
      case 10: QUOREL_JSON_READ(p.text_bounds, read_optional_rect(r)); break;
      case 11: QUOREL_JSON_READ(p.last_cursor_y, r.read_i32()); break;
      case 12: QUOREL_JSON_READ(p.last_msg_id, r.read_i32()); break;
      default: QUOREL_JSON_READ(p.line_breaks, r.read_u64()); break;
    }
    return {};
  }));
  return std::optional<SavedDialoguePage>(std::move(p));
}

// Unlike the page, the map is never null: the value must be an object.
Result<Map3DSnapshot, SnapshotError> read_map3d_json(JsonReader& r) {
  Map3DSnapshot m;
  QUOREL_TRY_VOID(json::read_record(r, kMapFields, [&](std::size_t i) -> json::Status {
    switch (i) {
      case 0: QUOREL_JSON_READ(m.map_name, read_optional_string(r)); break;
      case 1: QUOREL_JSON_READ(m.grid_x, r.read_i32()); break;
      case 2: QUOREL_JSON_READ(m.grid_y, r.read_i32()); break;
      case 3: QUOREL_JSON_READ(m.dir, r.read_i32()); break;
      case 4: QUOREL_JSON_READ(m.height_offset, r.read_f32()); break;
      case 5: QUOREL_JSON_READ(m.pitch_deg, r.read_f32()); break;
      case 6: QUOREL_JSON_READ(m.time_of_day_code, r.read_i32()); break;
      case 7: QUOREL_JSON_READ(m.speed_scale, r.read_f32()); break;
      case 8: QUOREL_JSON_READ(m.move_mode, r.read_i32()); break;
      case 9: QUOREL_JSON_READ(m.active_roam, r.read_bool()); break;
      case 10: QUOREL_JSON_READ(m.render_enabled, r.read_bool()); break;
      case 11: QUOREL_JSON_READ(m.visible_over_2d, r.read_bool()); break;
      default: QUOREL_JSON_READ(m.cell_walkable_overrides, read_overrides(r)); break;
    }
    return {};
  }));
  return m;
}

Result<std::vector<SavedAudioTrack>, SnapshotError> read_audio_tracks_json(JsonReader& r) {
  std::vector<SavedAudioTrack> out;
  // Each array element is a track object. A refused track ends the whole list read, and the tracks
  // gathered so far are dropped along with `out`.
  QUOREL_TRY_VOID(json::read_list(r, [&]() -> json::Status {
    SavedAudioTrack t;
    QUOREL_TRY_VOID(json::read_record(r, kTrackFields, [&](std::size_t i) -> json::Status {
      switch (i) {
        case 0: QUOREL_JSON_READ(t.bus, read_audio_bus_json(r)); break;
        case 1: QUOREL_JSON_READ(t.channel, r.read_i32()); break;
        case 2: QUOREL_JSON_READ(t.filename, r.read_string()); break;
        default: QUOREL_JSON_READ(t.looping, r.read_bool()); break;
      }
      return {};
    }));
    out.push_back(std::move(t));
    return {};
  }));
  return out;
}

Result<HostRuntimeSnapshot, SnapshotError> HostRuntimeSnapshot::from_json(JsonReader& r) {
  // The record is built in the local `h`: any refused member returns an error and discards the
  // partly filled record.
  HostRuntimeSnapshot h;
  QUOREL_TRY_VOID(json::read_record(r, kHostFields, [&](std::size_t i) -> json::Status {
    switch (i) {
      case 0: QUOREL_JSON_READ(h.layer0_png_b64, read_optional_string(r)); break;
      case 1: {
        // A null layer resets the optional; otherwise the number is read as an unsigned 64-bit
        // value.
        QUOREL_TRY(const bool none, r.read_null_if_present());
        if (none) {
          h.active_text_layer.reset();
        } else {
          QUOREL_JSON_READ(h.active_text_layer, r.read_u64());
        }
        break;
      }
      case 2: QUOREL_JSON_READ(h.text_layer_png_b64, read_optional_string(r)); break;
      case 3: QUOREL_JSON_READ(h.text_box_rect, read_optional_rect(r)); break;
      case 4: QUOREL_JSON_READ(h.pre_text_layer0_png_b64, read_optional_string(r)); break;
      case 5: QUOREL_JSON_READ(h.char_active_png_b64, read_optional_string(r)); break;
      case 6: QUOREL_JSON_READ(h.char_active_visible, r.read_bool()); break;
      case 7: QUOREL_JSON_READ(h.sprites_visible, read_sprites(r)); break;
      case 8: QUOREL_JSON_READ(h.screen_curtain_visible, r.read_bool()); break;
      case 9: QUOREL_JSON_READ(h.screen_curtain_color, read_color(r)); break;
      case 10: QUOREL_JSON_READ(h.screen_curtain_alpha, r.read_u8()); break;
      case 11: QUOREL_JSON_READ(h.active_page, read_dialogue_page_json(r)); break;
      case 12: QUOREL_JSON_READ(h.current_dialogue, r.read_string()); break;
      case 13: QUOREL_JSON_READ(h.recent_lines, read_string_list(r)); break;
      case 14: QUOREL_JSON_READ(h.map3d, read_map3d_json(r)); break;
      // Index 15, active_audio, the last entry of kHostFields.
      default: QUOREL_JSON_READ(h.active_audio, read_audio_tracks_json(r)); break;
    }
    return {};
  }));
  return h;
}

}  // namespace quorel
