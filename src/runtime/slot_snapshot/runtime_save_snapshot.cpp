// The slot snapshot's envelope.
#include "runtime/slot_snapshot/runtime_save_snapshot.h"

#include "vm/snapshot/vm_record_codecs.h"

namespace quorel::json {

namespace {

// The host part's own description lives beside its records.
struct HostPartCodec {
  static void write(JsonWriter& w, const HostRuntimeSnapshot& host) { host.to_json(w); }
  static Res<HostRuntimeSnapshot> read(JsonReader& r) { return HostRuntimeSnapshot::from_json(r); }
};

}  // namespace

// "host" may be left out of both forms: in the array form it is the last
// element, so it behaves as a defaulted field there.
template <>
struct Description<RuntimeSaveSnapshot> {
  static constexpr std::string_view expected = kSnapshotExpected;
  static constexpr auto fields = Fields{
      field("version", &RuntimeSaveSnapshot::version),
      field("state", &RuntimeSaveSnapshot::state),
      field<NullOr<HostRuntimeSnapshot, HostPartCodec>>("host", &RuntimeSaveSnapshot::host,
                                                        Presence::Defaulted),
  };
};

}  // namespace quorel::json

namespace quorel {

void RuntimeSaveSnapshot::to_json(std::string& out) const {
  JsonWriter w(out);
  json::write_described(w, *this);
}

Result<RuntimeSaveSnapshot, VmError> RuntimeSaveSnapshot::from_json(ByteView bytes) {
  return json::read_whole_described<RuntimeSaveSnapshot>(bytes);
}

}  // namespace quorel
