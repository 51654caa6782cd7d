// The snapshot envelope and the describer's VM-only view of it.
#include "vm/snapshot/save_snapshot.h"

#include "common/format.h"
#include "vm/snapshot/json_record.h"

namespace quorel {

using json::FieldSpec;
using json::Presence;

namespace {

// "host" may be left out of both forms: in the array form it is the last
// element, so it behaves as a defaulted field there.
constexpr std::array<FieldSpec, 3> kEnvelopeFields{{
    {"version", Presence::Required},
    {"state", Presence::Required},
    {"host", Presence::Defaulted},
}};

constexpr std::array<FieldSpec, 2> kVmSnapshotFields{{
    {"version", Presence::Required},
    {"state", Presence::Required},
}};

template <std::size_t N, class ReadField>
json::Status read_envelope(JsonReader& r, const std::array<FieldSpec, N>& fields,
                           ReadField&& read_field) {
  const int c = r.peek();
  if (c != '{' && c != '[') return Err(r.error("expected a snapshot object or array"));
  QUOREL_TRY_VOID(json::read_record(r, fields, read_field));
  return r.expect_end();
}

}  // namespace

void RuntimeSaveSnapshot::to_json(std::string& out) const {
  JsonWriter w(out);
  w.raw("{\"version\":");
  w.u64(version);
  w.raw(",\"state\":");
  write_vm_state_json(w, state);
  if (host) {
    w.raw(",\"host\":");
    host->to_json(w);
  }
  w.raw('}');
}

Result<RuntimeSaveSnapshot, VmError> RuntimeSaveSnapshot::from_json(ByteView bytes) {
  JsonReader r(bytes);
  RuntimeSaveSnapshot snap;
  auto status = read_envelope(r, kEnvelopeFields, [&](std::size_t i) -> json::Status {
    switch (i) {
      case 0:
        QUOREL_JSON_READ(snap.version, r.read_u32());
        break;
      case 1:
        QUOREL_JSON_READ(snap.state, read_vm_state_json(r));
        break;
      default: {
        QUOREL_TRY(const bool none, r.read_null_if_present());
        if (none) {
          snap.host.reset();
        } else {
          QUOREL_JSON_READ(snap.host, HostRuntimeSnapshot::from_json(r));
        }
        break;
      }
    }
    return {};
  });
  if (!status) return Err(status.error().to_vm_error());
  return snap;
}

Result<VmSnapshot, VmError> VmSnapshot::from_json(ByteView bytes) {
  JsonReader r(bytes);
  VmSnapshot snap;
  auto status = read_envelope(r, kVmSnapshotFields, [&](std::size_t i) -> json::Status {
    if (i == 0) {
      QUOREL_JSON_READ(snap.version, r.read_u32());
    } else {
      QUOREL_JSON_READ(snap.state, read_vm_state_json(r));
    }
    return {};
  });
  if (!status) return Err(status.error().to_vm_error());
  if (snap.version != kSnapshotVersion) {
    return Err(VmError::invalid_save_data(
        format("unsupported VmSnapshot version {} (expected {})", snap.version, kSnapshotVersion)));
  }
  return snap;
}

}  // namespace quorel
