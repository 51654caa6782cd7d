/*
 * Builds, stores and restores the script's persistent state. script_level_name finds where the
 * current chain of calls began, and both flag_state and store_call_stack name their records by it.
 * read_flag_slot answers the live state when the slot's file is missing or does not parse.
 * store_call_stack writes three-value records into metadata group kCallStackGroup, and
 * restore_call_stack reads them back, loading every script before it clears the VM's stacks.
 */
#include "vm/flags.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/format.h"
#include "encoding/encoding.h"

namespace quorel {

// With no frames, or a script call on top, the running script is the level. Otherwise the walk
// goes down from the top and answers the name in the frame just above the highest script call: for
// [ScriptCall, Procedure "b", Procedure "c"] it answers "b". With no script call at all, the
// bottom frame's name is the answer.
std::string script_level_name(const Vm& vm) {
  const std::vector<CallFrame>& frames = vm.state.call_stack;
  if (frames.empty() || frames.back().kind == CallKind::ScriptCall) return vm.state.script_name;
  for (std::size_t i = frames.size(); i-- > 1;) {
    if (frames[i - 1].kind == CallKind::ScriptCall) return frames[i].script_name;
  }
  return frames.front().script_name;
}

FlagStateFile flag_state(const Vm& vm) {
  const VmState& s = vm.state;
  return FlagStateFile{script_level_name(vm), s.sysvars, s.flag8, s.flag16, s.globals, s.mem_buf};
}

FlagStateFile read_flag_slot(const Vm& vm, std::int32_t slot, Host& host) {
  if (std::optional<Bytes> bytes = host.read_save_file(flag_file_name(script_file_number(slot)))) {
    if (auto parsed = FlagStateFile::parse(*bytes)) return std::move(parsed).value();
  }
  return flag_state(vm);
}

// The sysvar array grows with Int 0 to reach the text-mode index. The answer is old | bits even
// when clearing: old 0x2, bits 0x1000, set false stores 0x2 and answers 0x1002.
std::int32_t set_text_mode_bits(Vm& vm, std::uint32_t bits, bool set) {
  const auto index = static_cast<std::size_t>(vm.state.text_mode_index());
  std::vector<VmValue>& sysvars = vm.state.sysvars;
  if (sysvars.size() <= index) sysvars.resize(index + 1, VmValue::of_int(0));
  const auto old = static_cast<std::uint32_t>(sysvars[index].to_int());
  sysvars[index] = VmValue::of_int(static_cast<std::int32_t>(set ? (old | bits) : (old & ~bits)));
  return static_cast<std::int32_t>(old | bits);
}

namespace {

VmValue name_value(const std::string& name) { return VmValue::of_str(encode_sjis(name)); }

}  // namespace

// Records go bottom first: [name, return pc cut to its low 32 bits, 0] for each script call, then
// [level name, current msg-id sysvar, 1] unless that name is empty. The group is cleared first so
// records from a deeper earlier stack do not survive; slots run 0..n-1.
std::uint64_t store_call_stack(Vm& vm) {
  VmState& s = vm.state;
  std::vector<std::vector<VmValue>> entries;
  for (const CallFrame& frame : s.call_stack) {
    if (frame.kind != CallKind::ScriptCall) continue;
    entries.push_back({name_value(frame.script_name),
                       VmValue::of_int(static_cast<std::int32_t>(frame.return_pc & 0xFFFFFFFFu)),
                       VmValue::of_int(0)});
  }
  const std::string level = script_level_name(vm);
  if (!level.empty()) {
    entries.push_back(
        {name_value(level), VmValue::of_int(s.sysvar_int(s.msg_id_index())), VmValue::of_int(1)});
  }
  s.save_metadata.clear_group(kCallStackGroup);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    s.save_metadata.put(kCallStackGroup, static_cast<std::int32_t>(k), std::move(entries[k]));
  }
  return entries.size();
}

Result<bool, VmError> restore_call_stack(Vm& vm, Host& host) {
  struct Entry {
    std::string name;
    std::int32_t position;
    std::int32_t flag;
  };
  std::vector<Entry> entries;
  const SaveMetadataTable& table = vm.state.save_metadata;
  // Records shorter than three values or with an empty name are skipped; the rest keep the order
  // group_entries gives.
  for (const std::uint16_t slot : table.group_entries(kCallStackGroup)) {
    const std::vector<VmValue>* record = table.get(kCallStackGroup, slot);
    if (record == nullptr || record->size() < 3) continue;
    std::string name = (*record)[0].to_text();
    if (name.empty()) continue;
    entries.push_back({std::move(name), (*record)[1].to_int(), (*record)[2].to_int()});
  }
  if (entries.empty()) return false;

  // Resolve every script before touching the VM, so a missing one leaves
  // the state exactly as it was.
  std::vector<std::string> registered;
  registered.reserve(entries.size());
  for (const Entry& e : entries) {
    QUOREL_TRY(std::string name, vm.find_or_load_script(as_bytes(e.name), host));
    registered.push_back(std::move(name));
  }

  VmState& s = vm.state;
  s.call_stack.clear();
  s.eval_stack.clear();
  s.locals.clear();
  s.wait_state = WaitState::Running{};
  // The last record, and any record with a nonzero third value, sets the running script; a flagged
  // record's second value is a msg id, so pc restarts at 0. Other records become script-call
  // frames returning to their position, negative ones clamped to 0. [A,120,0],[B,7,1] gives one
  // frame returning to A at 120 and runs B from 0.
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const std::uint64_t position = static_cast<std::uint64_t>(std::max(entries[k].position, 0));
    if (k + 1 == entries.size() || entries[k].flag != 0) {
      s.script_name = registered[k];
      s.pc = entries[k].flag != 0 ? 0 : position;
    } else {
      s.call_stack.push_back(CallFrame{CallKind::ScriptCall, registered[k], position, {}});
    }
  }
  return true;
}

}  // namespace quorel
