// The descriptions and codecs of the VM state's records, for the snapshot
// code that writes or reads them (the VM state's own description and the
// host part's records build on these).
#pragma once

#include <array>
#include <string_view>

#include "encoding/encoding.h"
#include "vm/snapshot/json_description.h"
#include "vm/snapshot/save_snapshot.h"
#include "vm/snapshot/vm_records_json.h"
#include "vm/state.h"

namespace quorel::json {

// ---- enumerations ---------------------------------------------------------------

template <>
struct EnumNames<EngineProfile> {
  // Names are given by position in each enumeration. The false flag marks a variant without a
  // payload, as it does in the wait-state tables. Reordering or inserting names here changes the
  // text of saves already written.
  static constexpr std::array<VariantSpec, 3> variants{{
      {"QuorelGen1", false},
      {"QuorelGen23", false},
      {"VarneEngineReview", false},
  }};
};

template <>
struct EnumNames<TextEncoding> {
  // encoding_variant_name returns these same strings. ShiftJis comes first, and it is also the
  // value VmState's description uses when text_encoding is missing.
  static constexpr std::array<VariantSpec, 6> variants{{
      {"ShiftJis", false},
      {"Gbk", false},
      {"Utf8", false},
      {"Big5", false},
      {"EucKr", false},
      {"Cp1251", false},
  }};
};

template <>
struct EnumNames<AudioBus> {
  // audio_bus_name returns these names for the four buses.
  static constexpr std::array<VariantSpec, 4> variants{{
      {"Music", false},
      {"Effect", false},
      {"HEffect", false},
      {"Voice", false},
  }};
};

template <>
struct EnumNames<CallKind> {
  // CallFrame's "kind" field is written and read through these names.
  static constexpr std::array<VariantSpec, 3> variants{{
      {"ScriptCall", false},
      {"LibraryLoad", false},
      {"Procedure", false},
  }};
};

// ---- values with their own forms ----------------------------------------------------

// {"Int":n} or {"Str":[bytes]}.
template <>
struct Codec<VmValue> {
  // Sends VmValue to the hand-written one-key form in value_list_json.cpp. Vectors of values and
  // records with value fields then share the same {"Int":n} or {"Str":[...]} text.
  static void write(JsonWriter& w, const VmValue& v) { write_vm_value_json(w, v); }
  static Res<VmValue> read(JsonReader& r) { return read_vm_value_json(r); }
};

template <>
struct Codec<WaitState> {
  // WaitState and EffectWaitKind are tagged variants whose forms are written by hand in
  // wait_enum_json.cpp, not by a field description.
  static void write(JsonWriter& w, const WaitState& v) { write_wait_state_json(w, v); }
  static Res<WaitState> read(JsonReader& r) { return read_wait_state_json(r); }
};

template <>
struct Codec<EffectWaitKind> {
  static void write(JsonWriter& w, const EffectWaitKind& v) { write_effect_wait_kind_json(w, v); }
  static Res<EffectWaitKind> read(JsonReader& r) { return read_effect_wait_kind_json(r); }
};

template <>
struct Codec<VmState> {
  // Lets a record that holds a VmState write and read it as a field. Reading uses
  // read_vm_state_json, so both the object form and the array form are accepted.
  static void write(JsonWriter& w, const VmState& v) { write_vm_state_json(w, v); }
  static Res<VmState> read(JsonReader& r) { return read_vm_state_json(r); }
};

// A list of [[category,subcmd],count].
template <>
struct Codec<UnhandledSyscallMap> {
  // The key pair is the category and the subcommand, and the value is its count. They are written
  // out as one list entry per map element.
  static void write(JsonWriter& w, const UnhandledSyscallMap& v) {
    write_unhandled_syscalls_json(w, v);
  }
  static Res<UnhandledSyscallMap> read(JsonReader& r) { return read_unhandled_syscalls_json(r); }
};

// ---- records ----------------------------------------------------------------------

template <>
struct Description<MenuChoiceInfo> {
  // Field order is the order the writer emits. New fields belong at the end so that older
  // positions stay where they are.
  static constexpr auto fields = Fields{
      field("choice_id", &MenuChoiceInfo::choice_id),
      field("label", &MenuChoiceInfo::label),
  };
};

template <>
struct Description<CallFrame> {
  // kind goes through EnumNames<CallKind>, and locals uses the value codec above.
  static constexpr auto fields = Fields{
      field("kind", &CallFrame::kind),
      field("script_name", &CallFrame::script_name),
      field("return_pc", &CallFrame::return_pc),
      field("locals", &CallFrame::locals),
  };
};

template <>
struct Description<ProcDescriptor> {
  // ProcMap is keyed by int32 while the record also carries proc_id. Nothing here checks that the
  // two agree.
  static constexpr auto fields = Fields{
      field("proc_id", &ProcDescriptor::proc_id),
      field("script_name", &ProcDescriptor::script_name),
      field("start_pc", &ProcDescriptor::start_pc),
      field("end_pc", &ProcDescriptor::end_pc),
      field("arg_count", &ProcDescriptor::arg_count),
  };
};

template <>
struct Description<MenuEntry> {
  // The elements of a MenuGroupMap's vectors, one per choice in a group.
  static constexpr auto fields = Fields{
      field("choice_id", &MenuEntry::choice_id), field("script_name", &MenuEntry::script_name),
      field("start_pc", &MenuEntry::start_pc),   field("end_pc", &MenuEntry::end_pc),
      field("label", &MenuEntry::label),
  };
};

// Entries written before the message box was recorded lack its fields.
template <>
struct Description<TextEvent> {
  // The six defaulted box and font fields come after all the required ones. A record that lacks
  // them still has its eight required fields in order, and the missing ones take their defaults.
  static constexpr auto fields = Fields{
      field("text", &TextEvent::text),
      field("raw_cp932", &TextEvent::raw_cp932),
      field("is_fullwidth", &TextEvent::is_fullwidth),
      field("is_newline", &TextEvent::is_newline),
      field("msg_id", &TextEvent::msg_id),
      field("target_layer", &TextEvent::target_layer),
      field("cursor_x", &TextEvent::cursor_x),
      field("cursor_y", &TextEvent::cursor_y),
      field("font_size", &TextEvent::font_size, Presence::Defaulted),
      field("color_rgb", &TextEvent::color_rgb, Presence::Defaulted),
      field("box_left", &TextEvent::box_left, Presence::Defaulted),
      field("box_top", &TextEvent::box_top, Presence::Defaulted),
      field("box_right", &TextEvent::box_right, Presence::Defaulted),
      field("box_bottom", &TextEvent::box_bottom, Presence::Defaulted),
  };
};

template <>
struct Description<BacklogEntry> {
  // voice is marked Optional, unlike the Defaulted fields of TextEvent. raw_bytes, text and closed
  // are required.
  static constexpr auto fields = Fields{
      field("raw_bytes", &BacklogEntry::raw_bytes),
      field("text", &BacklogEntry::text),
      field("voice", &BacklogEntry::voice, Presence::Optional),
      field("closed", &BacklogEntry::closed),
  };
};

template <>
struct Description<OneMesBitset> {
  // The bitset is written as an object with the single member "bytes".
  static constexpr auto fields = Fields{field("bytes", &OneMesBitset::bytes)};
};

template <>
struct Description<SaveMetadataTable> {
  // The table is written as an object with the single member "records".
  static constexpr auto fields = Fields{field("records", &SaveMetadataTable::records)};
};

// The payloads of the wait-state and effect variants that carry data.
template <>
struct Description<WaitState::WaitSelect> {
  // The payload inside {"WaitSelect":...}. choices uses the MenuChoiceInfo description.
  static constexpr auto fields = Fields{
      field("group_id", &WaitState::WaitSelect::group_id),
      field("choices", &WaitState::WaitSelect::choices),
  };
};

template <>
struct Description<WaitState::WaitTimer> {
  // The payload inside {"WaitTimer":...}. All four fields are required.
  static constexpr auto fields = Fields{
      field("duration_ms", &WaitState::WaitTimer::duration_ms),
      field("elapsed_ms", &WaitState::WaitTimer::elapsed_ms),
      field("skippable", &WaitState::WaitTimer::skippable),
      field("pump_anim", &WaitState::WaitTimer::pump_anim),
  };
};

template <>
struct Description<WaitState::WaitEffect> {
  // kind nests an EffectWaitKind, which has its own variant form, inside this payload record.
  static constexpr auto fields = Fields{field("kind", &WaitState::WaitEffect::kind)};
};

template <>
struct Description<WaitState::WaitVoice> {
  // The payload inside {"WaitVoice":...}.
  static constexpr auto fields = Fields{field("channel", &WaitState::WaitVoice::channel)};
};

template <>
struct Description<EffectWaitKind::AnimeSlot> {
  // The payload inside {"AnimeSlot":...} of an EffectWaitKind.
  static constexpr auto fields = Fields{
      field("bank", &EffectWaitKind::AnimeSlot::bank),
      field("slot", &EffectWaitKind::AnimeSlot::slot),
  };
};

}  // namespace quorel::json
