// CFuncSave (0x1C): the script-filled save-metadata table, its SaveData
// files, and the resumable call stack kept in group 0xFFFF.
#include <algorithm>
#include <limits>

#include "vm/families.h"
#include "vm/flags.h"

namespace quorel {
namespace {

// Adds in 64 bits and clamps to the int32 range, so 2147483647 + 3 stays 2147483647 instead of
// wrapping negative.
std::int32_t saturating_add(std::int32_t a, std::int64_t b) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      a + b, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The arguments of the family's sub-commands; each takes the ones its rows
// name.
struct SaveArgs {
  // A field its sub-command has no row for stays 0.
  std::int32_t idx = 0, start = 0, count = 0, group = 0, slot = 0;
};

using Sv = SaveArgs;
constexpr ArgRow<Sv> kSaveWriteArgs[] = {{"CFuncSave(0).idx", into<&Sv::idx>}};
constexpr ArgRow<Sv> kSaveReadArgs[] = {{"CFuncSave(1).idx", into<&Sv::idx>}};
constexpr ArgRow<Sv> kRecordToGlobalsArgs[] = {
    {"CFuncSave(2).start_global", into<&Sv::start>},
    {"CFuncSave(2).group", into<&Sv::group>},
    {"CFuncSave(2).slot", into<&Sv::slot>},
};
constexpr ArgRow<Sv> kGroupToGlobalsArgs[] = {
    {"CFuncSave(3).start_global", into<&Sv::start>},
    {"CFuncSave(3).group", into<&Sv::group>},
};
constexpr ArgRow<Sv> kGlobalsToRecordArgs[] = {
    {"CFuncSave(4).start_global", into<&Sv::start>},
    {"CFuncSave(4).count", into<&Sv::count>},
    {"CFuncSave(4).group", into<&Sv::group>},
    {"CFuncSave(4).slot", into<&Sv::slot>},
};
constexpr ArgRow<Sv> kRemoveRecordArgs[] = {
    {"CFuncSave(5).group", into<&Sv::group>},
    {"CFuncSave(5).slot", into<&Sv::slot>},
};
constexpr ArgRow<Sv> kClearGroupArgs[] = {{"CFuncSave(6).group", into<&Sv::group>}};

void save_write(Vm& vm, const SyscallCall&, Host& host, SaveArgs& a) {
  // The whole table, serialised by write(), goes to the SaveData file numbered from idx; the
  // host's result is ignored.
  host.write_save_file(save_data_file_name(script_file_number(a.idx)),
                       vm.state.save_metadata.write());
}

Result<void, VmError> save_read(Vm& vm, const SyscallCall&, Host& host, SaveArgs& a) {
  const std::int32_t idx = a.idx;
  const std::optional<Bytes> bytes =
      host.read_save_file(save_data_file_name(script_file_number(idx)));
  // A missing file keeps the current table, and a parse failure returns its error before the table
  // is replaced, so a bad file also leaves it untouched.
  if (!bytes) return vm_ok();
  QUOREL_TRY(SaveMetadataTable table, SaveMetadataTable::parse(*bytes));
  vm.state.save_metadata = std::move(table);
  return vm_ok();
}

// Copies a stored record into consecutive globals from start and pushes 1, or pushes 0 and touches
// no global when group and slot hold no record.
void record_to_globals(Vm& vm, const SyscallCall&, Host&, SaveArgs& a) {
  const std::vector<VmValue>* record = vm.state.save_metadata.get(a.group, a.slot);
  if (record == nullptr) {
    vm.push_int(0);
    return;
  }
  for (std::size_t k = 0; k < record->size(); ++k) {
    vm.state.set_global(saturating_add(a.start, static_cast<std::int64_t>(k)), (*record)[k]);
  }
  vm.push_int(1);
}

// Writes each slot number of the group into globals start, start + 1, and so on, then pushes the
// count; an empty group writes nothing and pushes 0.
void group_to_globals(Vm& vm, const SyscallCall&, Host&, SaveArgs& a) {
  const std::vector<std::uint16_t> slots = vm.state.save_metadata.group_entries(a.group);
  for (std::size_t k = 0; k < slots.size(); ++k) {
    vm.state.set_global(saturating_add(a.start, static_cast<std::int64_t>(k)),
                        VmValue::of_int(slots[k]));
  }
  vm.push_int(static_cast<std::int32_t>(slots.size()));
}

void globals_to_record(Vm& vm, const SyscallCall&, Host&, SaveArgs& a) {
  const std::int32_t start = a.start;
  const std::int32_t count = a.count;
  // Clamps count to the range 0 to kMetadataValuesMax, so a count of -5 stores an empty record.
  const auto n =
      static_cast<std::size_t>(std::min<std::int64_t>(std::max(count, 0), kMetadataValuesMax));
  const std::vector<VmValue>& globals = vm.state.globals;
  std::vector<VmValue> values;
  values.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::int32_t index = saturating_add(start, static_cast<std::int64_t>(k));
    // Indices outside the globals vector are stored as Int 0 instead of being read, so the record
    // always holds exactly n values.
    const bool inside = index >= 0 && static_cast<std::size_t>(index) < globals.size();
    values.push_back(inside ? globals[static_cast<std::size_t>(index)] : VmValue::of_int(0));
  }
  vm.state.save_metadata.put(a.group, a.slot, std::move(values));
}

void remove_record(Vm& vm, const SyscallCall&, Host&, SaveArgs& a) {
  vm.state.save_metadata.remove(a.group, a.slot);
}

void clear_group(Vm& vm, const SyscallCall&, Host&, SaveArgs& a) {
  vm.state.save_metadata.clear_group(a.group);
}

// Empties the records directly, dropping every group at once.
Result<void, VmError> clear_table(Vm& vm, const SyscallCall&, Host&) {
  vm.state.save_metadata.records.clear();
  return vm_ok();
}

Result<void, VmError> store_stack(Vm& vm, const SyscallCall&, Host&) {
  store_call_stack(vm);
  return vm_ok();
}

Result<void, VmError> restore_stack(Vm& vm, const SyscallCall&, Host& host) {
  // The answer (rebuilt or nothing stored) is not pushed.
  auto restored = restore_call_stack(vm, host);
  // A failed restore ends the call with that error.
  if (!restored) return Err{std::move(restored).error()};
  return vm_ok();
}

// Jumps to the message the stored current-script record names, through the
// current script's first offset table.
Result<void, VmError> resume_at_message(Vm& vm, const SyscallCall&, Host&) {
  const SaveMetadataTable& table = vm.state.save_metadata;
  std::optional<std::int32_t> message;
  // When several records in the group have a non-zero Int at index 2, the last one visited wins;
  // records shorter than three values are skipped.
  for (const std::uint16_t slot : table.group_entries(kCallStackGroup)) {
    const std::vector<VmValue>* record = table.get(kCallStackGroup, slot);
    if (record == nullptr || record->size() < 3) continue;
    const VmValue& flag = (*record)[2];
    if (flag.is_int() && flag.to_int() != 0) message = (*record)[1].to_int();
  }
  // No flagged record, a negative message, an unknown script or a message past table_1 each leave
  // pc unchanged; for example, message 4 with a three-entry table does nothing.
  if (!message || *message < 0) return vm_ok();
  const MesScript* script = vm.find_script(vm.state.script_name);
  if (script == nullptr) return vm_ok();
  const auto m = static_cast<std::size_t>(*message);
  if (m < script->table_1.size()) vm.state.pc = script->table_1[m];
  return vm_ok();
}

// Under QuorelGen1 this is only counted as unhandled, and the table is left as it is.
Result<void, VmError> drop_empty(Vm& vm, const SyscallCall& call, Host&) {
  if (vm.state.profile == EngineProfile::QuorelGen1) {
    vm.count_unhandled(call.category, call.subcmd);
    return vm_ok();
  }
  vm.state.save_metadata.drop_empty();
  return vm_ok();
}

constexpr SubcommandHandler kSaveTable[] = {
    {0, with_args<kSaveWriteArgs, save_write>},
    {1, with_args<kSaveReadArgs, save_read>},
    {2, with_args<kRecordToGlobalsArgs, record_to_globals>},
    {3, with_args<kGroupToGlobalsArgs, group_to_globals>},
    {4, with_args<kGlobalsToRecordArgs, globals_to_record>},
    {5, with_args<kRemoveRecordArgs, remove_record>},
    {6, with_args<kClearGroupArgs, clear_group>},
    {7, clear_table},
    {8, store_stack},
    {9, restore_stack},
    {10, resume_at_message},
    {11, drop_empty},
};

}  // namespace

Result<void, VmError> cfunc_save(Vm& vm, const SyscallCall& call, Host& host) {
  // Counted under the family's own category whichever table reached it.
  const SyscallCall own{0x1C, call.subcmd, call.pc};
  return run_subcommand(vm, own, host, kSaveTable);
}

}  // namespace quorel
