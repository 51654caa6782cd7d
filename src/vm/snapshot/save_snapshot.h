// The slot snapshot: one compact JSON text holding the VM state and, beside
// it, the host-side state. `VmSnapshot` is the VM-only view of the same text
// used to describe a save file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "common/json_writer.h"
#include "common/result.h"
#include "vm/snapshot/host_snapshot.h"
#include "vm/snapshot/json_reader.h"
#include "vm/state.h"
#include "vm/vm_error.h"

namespace quorel {

inline constexpr std::uint32_t kSnapshotVersion = 1;

// The VmState record: 33 members in declaration order.
void write_vm_state_json(JsonWriter& w, const VmState& state);
// A VmState in object or array form.
Result<VmState, SnapshotError> read_vm_state_json(JsonReader& r);
// The members of a VmState object, the reader placed just behind its '{'.
Result<VmState, SnapshotError> read_vm_state_fields(JsonReader& r);

struct RuntimeSaveSnapshot {
  std::uint32_t version = kSnapshotVersion;
  VmState state;
  // The host part; when there is none the writer leaves the "host" key out.
  std::optional<HostRuntimeSnapshot> host;

  // Appends the whole compact text to `out`.
  void to_json(std::string& out) const;
  std::string to_json() const {
    std::string out;
    to_json(out);
    return out;
  }
  // Any version is taken; a refusal (a malformed host part included) is the
  // VM's serialization error.
  static Result<RuntimeSaveSnapshot, VmError> from_json(ByteView bytes);

  bool operator==(const RuntimeSaveSnapshot&) const = default;
};

struct VmSnapshot {
  std::uint32_t version = kSnapshotVersion;
  VmState state;

  // Only version 1 is taken; "host" and any other key are skipped.
  static Result<VmSnapshot, VmError> from_json(ByteView bytes);
};

}  // namespace quorel
