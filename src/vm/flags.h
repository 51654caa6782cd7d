// The script's persistent flag state and save metadata: FLAG records built
// from and loaded into the VM, the call stack kept in metadata group 0xFFFF,
// and the text-mode bits a FLAG load sets.
#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"
#include "vm/host.h"
#include "vm/save.h"
#include "vm/save_names.h"
#include "vm/vm.h"
#include "vm/vm_error.h"

namespace quorel {

// The largest length the flag family gives any array, and the end of every
// range it copies.
inline constexpr std::uint64_t kFlagArrayLimit = 0x100000;
// Bit of the text-mode sysvar set after a whole FLAG load.
inline constexpr std::uint32_t kTextModeFlagLoaded = 0x1000;

// The script in which the current chain of procedure and library calls began.
std::string script_level_name(const Vm& vm);
// The current flag state as a FLAG record named for the script-level script.
FlagStateFile flag_state(const Vm& vm);
// The record of a slot's FLAG file, or the current state when there is no
// readable file.
FlagStateFile read_flag_slot(const Vm& vm, std::int32_t slot, Host& host);
// Sets (or clears) bits of the text-mode sysvar; answers the old value OR bits.
std::int32_t set_text_mode_bits(Vm& vm, std::uint32_t bits, bool set);
// Replaces metadata group 0xFFFF with the script-call frames and the current
// script; answers the number of records written.
std::uint64_t store_call_stack(Vm& vm);
// Rebuilds the call stack from group 0xFFFF: true when rebuilt, false when
// nothing was stored. Every script is resolved before the VM changes, so a
// failure leaves the state as it was.
Result<bool, VmError> restore_call_stack(Vm& vm, Host& host);

}  // namespace quorel
