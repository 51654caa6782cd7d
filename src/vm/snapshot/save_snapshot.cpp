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

// Drops the whitespace between tokens of well-formed JSON text, so a host
// part read from a file is written back compact.
std::string compact_json(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out.push_back(c);
      if (c == '\\' && i + 1 < text.size()) {
        out.push_back(text[++i]);
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '"') in_string = true;
    out.push_back(c);
  }
  return out;
}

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
  if (host_json) {
    w.raw(",\"host\":");
    w.raw(*host_json);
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
          snap.host_json.reset();
          break;
        }
        const int c = r.peek();
        if (c != '{' && c != '[') return Err(r.error("expected a host record"));
        QUOREL_TRY(const std::string_view raw, r.read_raw_value());
        snap.host_json = compact_json(raw);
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
