// Value lists, call frames, backlog entries, text events and choices.
#include "common/format.h"
#include "vm/snapshot/vm_record_codecs.h"

namespace quorel {

using json::Codec;

// Writes the one-key object form that read_vm_value_json reads back. Any value that is not an int
// goes out as "Str" with its bytes, so the int 7 becomes {"Int":7}.
void write_vm_value_json(JsonWriter& w, const VmValue& value) {
  if (value.is_int()) {
    w.raw("{\"Int\":");
    w.i32(value.to_int());
  } else {
    w.raw("{\"Str\":");
    w.bytes(value.str_bytes());
  }
  // Closes the one-key object that either branch opened.
  w.raw('}');
}

// The list writers and readers in this file hand the whole vector to json::Codec. Each element's
// form then comes from the specializations and descriptions in vm_record_codecs.h.
void write_vm_values_json(JsonWriter& w, const std::vector<VmValue>& values) {
  Codec<std::vector<VmValue>>::write(w, values);
}

void write_call_stack_json(JsonWriter& w, const std::vector<CallFrame>& frames) {
  Codec<std::vector<CallFrame>>::write(w, frames);
}

void write_backlog_json(JsonWriter& w, const std::vector<BacklogEntry>& entries) {
  Codec<std::vector<BacklogEntry>>::write(w, entries);
}

void write_text_events_json(JsonWriter& w, const std::vector<TextEvent>& events) {
  Codec<std::vector<TextEvent>>::write(w, events);
}

void write_choices_json(JsonWriter& w, const std::vector<MenuChoiceInfo>& choices) {
  Codec<std::vector<MenuChoiceInfo>>::write(w, choices);
}

JsonResult<VmValue> read_vm_value_json(JsonReader& r) {
  // Only the one-key object form: both variants carry data.
  if (r.peek() != '{') return Err(r.error("expected a value object"));
  // The peek above has already checked for '{', so this only consumes it. Any other start is
  // refused with the value-specific text.
  QUOREL_TRY_VOID(r.open_object());
  bool first = true;
  std::string_view key;
  // With first set, this reads the first key. A false result means the '}' came at once, as in
  // "{}", which names no variant.
  QUOREL_TRY(const bool more, r.next_member(first, key));
  if (!more) return Err(r.error("empty value object"));
  VmValue value;
  // Keys are matched exactly and case-sensitively. "int" or "String" fall through to the
  // unknown-variant refusal.
  if (key == "Int") {
    QUOREL_TRY(const std::int32_t v, r.read_i32());
    value = VmValue::of_int(v);
  } else if (key == "Str") {
    QUOREL_TRY(Bytes bytes, r.read_bytes());
    value = VmValue::of_str(std::move(bytes));
  } else {
    return Err(r.error("unknown value variant"));
  }
  // Ends the one-key object after its payload, so the reader stops just behind the value, as
  // vm_records_json.h promises.
  QUOREL_TRY_VOID(json::close_variant(r));
  return value;
}

JsonResult<std::vector<VmValue>> read_vm_values_json(JsonReader& r) {
  return Codec<std::vector<VmValue>>::read(r);
}

// Reads the call kind by the names in EnumNames<CallKind>: "ScriptCall", "LibraryLoad" or
// "Procedure".
JsonResult<CallKind> read_call_kind_json(JsonReader& r) { return Codec<CallKind>::read(r); }

JsonResult<std::vector<CallFrame>> read_call_stack_json(JsonReader& r) {
  return Codec<std::vector<CallFrame>>::read(r);
}

JsonResult<std::vector<BacklogEntry>> read_backlog_json(JsonReader& r) {
  return Codec<std::vector<BacklogEntry>>::read(r);
}

JsonResult<std::vector<TextEvent>> read_text_events_json(JsonReader& r) {
  return Codec<std::vector<TextEvent>>::read(r);
}

JsonResult<std::vector<MenuChoiceInfo>> read_choices_json(JsonReader& r) {
  return Codec<std::vector<MenuChoiceInfo>>::read(r);
}

}  // namespace quorel
