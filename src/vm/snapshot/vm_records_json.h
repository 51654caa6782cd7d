// JSON forms of the records inside a VM state snapshot: value lists, call
// frames, backlog entries, text events, choices, procedures, menu groups,
// unhandled-syscall counts, wait states, the enumerations, the read-message
// bitset and the save-metadata table.
//
// Writers append compact text in field order and cannot fail. Readers take the
// reader placed before the value (whitespace allowed) and leave it just behind
// it, or refuse; they accept records in object or array form.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/json_writer.h"
#include "encoding/encoding.h"
#include "vm/snapshot/json_reader.h"
#include "vm/state.h"

namespace quorel {

template <class T>
using JsonResult = Result<T, SnapshotError>;

using ProcMap = std::map<std::int32_t, ProcDescriptor>;
using MenuGroupMap = std::map<std::int32_t, std::vector<MenuEntry>>;
using UnhandledSyscallMap = std::map<std::pair<std::int32_t, std::int32_t>, std::uint64_t>;

// Value lists and the records of the VM's lists.
void write_vm_value_json(JsonWriter& w, const VmValue& value);
void write_vm_values_json(JsonWriter& w, const std::vector<VmValue>& values);
void write_call_stack_json(JsonWriter& w, const std::vector<CallFrame>& frames);
void write_backlog_json(JsonWriter& w, const std::vector<BacklogEntry>& entries);
void write_text_events_json(JsonWriter& w, const std::vector<TextEvent>& events);
void write_choices_json(JsonWriter& w, const std::vector<MenuChoiceInfo>& choices);

JsonResult<VmValue> read_vm_value_json(JsonReader& r);
JsonResult<std::vector<VmValue>> read_vm_values_json(JsonReader& r);
JsonResult<CallKind> read_call_kind_json(JsonReader& r);
JsonResult<std::vector<CallFrame>> read_call_stack_json(JsonReader& r);
JsonResult<std::vector<BacklogEntry>> read_backlog_json(JsonReader& r);
JsonResult<std::vector<TextEvent>> read_text_events_json(JsonReader& r);
JsonResult<std::vector<MenuChoiceInfo>> read_choices_json(JsonReader& r);

// Procedures, menu groups and unhandled-syscall counts.
void write_procs_json(JsonWriter& w, const ProcMap& procs);
void write_menu_groups_json(JsonWriter& w, const MenuGroupMap& groups);
void write_unhandled_syscalls_json(JsonWriter& w, const UnhandledSyscallMap& counts);

JsonResult<ProcMap> read_procs_json(JsonReader& r);
JsonResult<MenuGroupMap> read_menu_groups_json(JsonReader& r);
JsonResult<UnhandledSyscallMap> read_unhandled_syscalls_json(JsonReader& r);

// Wait states, enumerations, the read-message bitset and the metadata table.
void write_wait_state_json(JsonWriter& w, const WaitState& wait);
void write_effect_wait_kind_json(JsonWriter& w, const EffectWaitKind& kind);
// The variant name of a profile ("QuorelGen1", "QuorelGen23", "VarneEngineReview").
std::string_view profile_name(EngineProfile profile);
void write_profile_name(EngineProfile profile, std::string& out);
std::string_view call_kind_name(CallKind kind);
std::string_view audio_bus_name(AudioBus bus);
std::string_view encoding_variant_name(TextEncoding encoding);
void write_one_mes_json(JsonWriter& w, const OneMesBitset& bits);
void write_save_metadata_json(JsonWriter& w, const SaveMetadataTable& table);

JsonResult<WaitState> read_wait_state_json(JsonReader& r);
JsonResult<EffectWaitKind> read_effect_wait_kind_json(JsonReader& r);
JsonResult<EngineProfile> read_profile_json(JsonReader& r);
JsonResult<TextEncoding> read_text_encoding_json(JsonReader& r);
JsonResult<AudioBus> read_audio_bus_json(JsonReader& r);
JsonResult<OneMesBitset> read_one_mes_json(JsonReader& r);
JsonResult<SaveMetadataTable> read_save_metadata_json(JsonReader& r);

}  // namespace quorel
