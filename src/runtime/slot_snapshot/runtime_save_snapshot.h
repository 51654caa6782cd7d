// The slot snapshot: one compact JSON text holding the VM state and, beside
// it, the host-side state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "common/result.h"
#include "runtime/slot_snapshot/host_snapshot.h"
#include "vm/snapshot/save_snapshot.h"
#include "vm/state.h"
#include "vm/vm_error.h"

namespace quorel {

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

}  // namespace quorel
