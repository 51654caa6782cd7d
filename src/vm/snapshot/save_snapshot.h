// The VM side of the slot snapshot: the VmState record, and `VmSnapshot`, the
// VM-only view of a slot snapshot's text used to describe a save file. The
// whole snapshot, with the host part beside the state, is the runtime's
// (runtime/slot_snapshot/runtime_save_snapshot.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/json_writer.h"
#include "common/result.h"
#include "vm/snapshot/json_reader.h"
#include "vm/state.h"
#include "vm/vm_error.h"

namespace quorel {

inline constexpr std::uint32_t kSnapshotVersion = 1;

// The refusal of a snapshot text that is neither an object nor an array.
inline constexpr std::string_view kSnapshotExpected = "expected a snapshot object or array";

// The VmState record: 33 members in declaration order.
void write_vm_state_json(JsonWriter& w, const VmState& state);
// A VmState in object or array form.
Result<VmState, SnapshotError> read_vm_state_json(JsonReader& r);
// The members of a VmState object, the reader placed just behind its '{'.
Result<VmState, SnapshotError> read_vm_state_fields(JsonReader& r);

struct VmSnapshot {
  std::uint32_t version = kSnapshotVersion;
  VmState state;

  // Only version 1 is taken; "host" and any other key are skipped.
  static Result<VmSnapshot, VmError> from_json(ByteView bytes);
};

}  // namespace quorel
