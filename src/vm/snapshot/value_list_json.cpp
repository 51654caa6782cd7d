// Value lists, call frames, backlog entries, text events and choices.
#include "common/format.h"
#include "vm/snapshot/json_record.h"
#include "vm/snapshot/vm_records_json.h"

namespace quorel {

using json::FieldSpec;
using json::Presence;
using json::VariantSpec;

namespace {

constexpr std::array<VariantSpec, 3> kCallKinds{{
    {"ScriptCall", false},
    {"LibraryLoad", false},
    {"Procedure", false},
}};

constexpr std::array<FieldSpec, 4> kCallFrameFields{{
    {"kind", Presence::Required},
    {"script_name", Presence::Required},
    {"return_pc", Presence::Required},
    {"locals", Presence::Required},
}};

constexpr std::array<FieldSpec, 4> kBacklogFields{{
    {"raw_bytes", Presence::Required},
    {"text", Presence::Required},
    {"voice", Presence::Optional},
    {"closed", Presence::Required},
}};

constexpr std::array<FieldSpec, 2> kChoiceFields{{
    {"choice_id", Presence::Required},
    {"label", Presence::Required},
}};

constexpr std::array<FieldSpec, 14> kTextEventFields{{
    {"text", Presence::Required},
    {"raw_cp932", Presence::Required},
    {"is_fullwidth", Presence::Required},
    {"is_newline", Presence::Required},
    {"msg_id", Presence::Required},
    {"target_layer", Presence::Required},
    {"cursor_x", Presence::Required},
    {"cursor_y", Presence::Required},
    {"font_size", Presence::Defaulted},
    {"color_rgb", Presence::Defaulted},
    {"box_left", Presence::Defaulted},
    {"box_top", Presence::Defaulted},
    {"box_right", Presence::Defaulted},
    {"box_bottom", Presence::Defaulted},
}};

}  // namespace

void write_vm_value_json(JsonWriter& w, const VmValue& value) {
  if (value.is_int()) {
    w.raw("{\"Int\":");
    w.i32(value.to_int());
  } else {
    w.raw("{\"Str\":");
    w.bytes(value.str_bytes());
  }
  w.raw('}');
}

void write_vm_values_json(JsonWriter& w, const std::vector<VmValue>& values) {
  w.raw('[');
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) w.raw(',');
    write_vm_value_json(w, values[i]);
  }
  w.raw(']');
}

void write_call_stack_json(JsonWriter& w, const std::vector<CallFrame>& frames) {
  w.raw('[');
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const CallFrame& f = frames[i];
    if (i != 0) w.raw(',');
    w.raw("{\"kind\":");
    w.string(call_kind_name(f.kind));
    w.raw(",\"script_name\":");
    w.string(f.script_name);
    w.raw(",\"return_pc\":");
    w.u64(f.return_pc);
    w.raw(",\"locals\":");
    write_vm_values_json(w, f.locals);
    w.raw('}');
  }
  w.raw(']');
}

void write_backlog_json(JsonWriter& w, const std::vector<BacklogEntry>& entries) {
  w.raw('[');
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const BacklogEntry& e = entries[i];
    if (i != 0) w.raw(',');
    w.raw("{\"raw_bytes\":");
    w.bytes(e.raw_bytes);
    w.raw(",\"text\":");
    w.string(e.text);
    w.raw(",\"voice\":");
    if (e.voice) {
      w.string(*e.voice);
    } else {
      w.null();
    }
    w.raw(",\"closed\":");
    w.boolean(e.closed);
    w.raw('}');
  }
  w.raw(']');
}

void write_text_events_json(JsonWriter& w, const std::vector<TextEvent>& events) {
  w.raw('[');
  for (std::size_t i = 0; i < events.size(); ++i) {
    const TextEvent& e = events[i];
    if (i != 0) w.raw(',');
    w.raw("{\"text\":");
    w.string(e.text);
    w.raw(",\"raw_cp932\":");
    w.bytes(e.raw_cp932);
    w.raw(",\"is_fullwidth\":");
    w.boolean(e.is_fullwidth);
    w.raw(",\"is_newline\":");
    w.boolean(e.is_newline);
    w.raw(",\"msg_id\":");
    w.i32(e.msg_id);
    w.raw(",\"target_layer\":");
    w.i32(e.target_layer);
    w.raw(",\"cursor_x\":");
    w.i32(e.cursor_x);
    w.raw(",\"cursor_y\":");
    w.i32(e.cursor_y);
    w.raw(",\"font_size\":");
    w.i32(e.font_size);
    w.raw(",\"color_rgb\":");
    w.u64(e.color_rgb);
    w.raw(",\"box_left\":");
    w.i32(e.box_left);
    w.raw(",\"box_top\":");
    w.i32(e.box_top);
    w.raw(",\"box_right\":");
    w.i32(e.box_right);
    w.raw(",\"box_bottom\":");
    w.i32(e.box_bottom);
    w.raw('}');
  }
  w.raw(']');
}

void write_choices_json(JsonWriter& w, const std::vector<MenuChoiceInfo>& choices) {
  w.raw('[');
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i != 0) w.raw(',');
    w.raw("{\"choice_id\":");
    w.i32(choices[i].choice_id);
    w.raw(",\"label\":");
    w.string(choices[i].label);
    w.raw('}');
  }
  w.raw(']');
}

JsonResult<VmValue> read_vm_value_json(JsonReader& r) {
  // Only the one-key object form: both variants carry data.
  if (r.peek() != '{') return Err(r.error("expected a value object"));
  QUOREL_TRY_VOID(r.open_object());
  bool first = true;
  std::string_view key;
  QUOREL_TRY(const bool more, r.next_member(first, key));
  if (!more) return Err(r.error("empty value object"));
  VmValue value;
  if (key == "Int") {
    QUOREL_TRY(const std::int32_t v, r.read_i32());
    value = VmValue::of_int(v);
  } else if (key == "Str") {
    QUOREL_TRY(Bytes bytes, r.read_bytes());
    value = VmValue::of_str(std::move(bytes));
  } else {
    return Err(r.error("unknown value variant"));
  }
  QUOREL_TRY_VOID(json::close_variant(r));
  return value;
}

JsonResult<std::vector<VmValue>> read_vm_values_json(JsonReader& r) {
  std::vector<VmValue> out;
  QUOREL_TRY_VOID(json::read_list(r, [&]() -> json::Status {
    QUOREL_TRY(VmValue v, read_vm_value_json(r));
    out.push_back(std::move(v));
    return {};
  }));
  return out;
}

JsonResult<CallKind> read_call_kind_json(JsonReader& r) {
  QUOREL_TRY(const std::size_t i, json::read_plain_enum(r, kCallKinds));
  return static_cast<CallKind>(i);
}

JsonResult<std::vector<CallFrame>> read_call_stack_json(JsonReader& r) {
  std::vector<CallFrame> out;
  QUOREL_TRY_VOID(json::read_list(r, [&]() -> json::Status {
    CallFrame f;
    QUOREL_TRY_VOID(json::read_record(r, kCallFrameFields, [&](std::size_t i) -> json::Status {
      switch (i) {
        case 0:
          QUOREL_JSON_READ(f.kind, read_call_kind_json(r));
          break;
        case 1:
          QUOREL_JSON_READ(f.script_name, r.read_string());
          break;
        case 2:
          QUOREL_JSON_READ(f.return_pc, r.read_u64());
          break;
        default:
          QUOREL_JSON_READ(f.locals, read_vm_values_json(r));
          break;
      }
      return {};
    }));
    out.push_back(std::move(f));
    return {};
  }));
  return out;
}

JsonResult<std::vector<BacklogEntry>> read_backlog_json(JsonReader& r) {
  std::vector<BacklogEntry> out;
  QUOREL_TRY_VOID(json::read_list(r, [&]() -> json::Status {
    BacklogEntry e;
    QUOREL_TRY_VOID(json::read_record(r, kBacklogFields, [&](std::size_t i) -> json::Status {
      switch (i) {
        case 0:
          QUOREL_JSON_READ(e.raw_bytes, r.read_bytes());
          break;
        case 1:
          QUOREL_JSON_READ(e.text, r.read_string());
          break;
        case 2: {
          QUOREL_TRY(const bool none, r.read_null_if_present());
          if (none) {
            e.voice.reset();
          } else {
            QUOREL_JSON_READ(e.voice, r.read_string());
          }
          break;
        }
        default:
          QUOREL_JSON_READ(e.closed, r.read_bool());
          break;
      }
      return {};
    }));
    out.push_back(std::move(e));
    return {};
  }));
  return out;
}

JsonResult<std::vector<TextEvent>> read_text_events_json(JsonReader& r) {
  std::vector<TextEvent> out;
  QUOREL_TRY_VOID(json::read_list(r, [&]() -> json::Status {
    TextEvent e;
    QUOREL_TRY_VOID(json::read_record(r, kTextEventFields, [&](std::size_t i) -> json::Status {
      switch (i) {
        case 0:
          QUOREL_JSON_READ(e.text, r.read_string());
          break;
        case 1:
          QUOREL_JSON_READ(e.raw_cp932, r.read_bytes());
          break;
        case 2:
          QUOREL_JSON_READ(e.is_fullwidth, r.read_bool());
          break;
        case 3:
          QUOREL_JSON_READ(e.is_newline, r.read_bool());
          break;
        case 4:
          QUOREL_JSON_READ(e.msg_id, r.read_i32());
          break;
        case 5:
          QUOREL_JSON_READ(e.target_layer, r.read_i32());
          break;
        case 6:
          QUOREL_JSON_READ(e.cursor_x, r.read_i32());
          break;
        case 7:
          QUOREL_JSON_READ(e.cursor_y, r.read_i32());
          break;
        case 8:
          QUOREL_JSON_READ(e.font_size, r.read_i32());
          break;
        case 9:
          QUOREL_JSON_READ(e.color_rgb, r.read_u32());
          break;
        case 10:
          QUOREL_JSON_READ(e.box_left, r.read_i32());
          break;
        case 11:
          QUOREL_JSON_READ(e.box_top, r.read_i32());
          break;
        case 12:
          QUOREL_JSON_READ(e.box_right, r.read_i32());
          break;
        default:
          QUOREL_JSON_READ(e.box_bottom, r.read_i32());
          break;
      }
      return {};
    }));
    out.push_back(std::move(e));
    return {};
  }));
  return out;
}

JsonResult<std::vector<MenuChoiceInfo>> read_choices_json(JsonReader& r) {
  std::vector<MenuChoiceInfo> out;
  QUOREL_TRY_VOID(json::read_list(r, [&]() -> json::Status {
    MenuChoiceInfo c;
    QUOREL_TRY_VOID(json::read_record(r, kChoiceFields, [&](std::size_t i) -> json::Status {
      if (i == 0) {
        QUOREL_JSON_READ(c.choice_id, r.read_i32());
      } else {
        QUOREL_JSON_READ(c.label, r.read_string());
      }
      return {};
    }));
    out.push_back(std::move(c));
    return {};
  }));
  return out;
}

}  // namespace quorel
