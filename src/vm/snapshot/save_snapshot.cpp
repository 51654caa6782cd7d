// The describer's VM-only view of a slot snapshot.
#include "vm/snapshot/save_snapshot.h"

#include "common/format.h"
#include "vm/snapshot/vm_record_codecs.h"

namespace quorel::json {

template <>
struct Description<VmSnapshot> {
  static constexpr std::string_view expected = kSnapshotExpected;
  // "host" and any other key are skipped.
  static constexpr auto fields = Fields{
      field("version", &VmSnapshot::version),
      field("state", &VmSnapshot::state),
  };
};

}  // namespace quorel::json

namespace quorel {

Result<VmSnapshot, VmError> VmSnapshot::from_json(ByteView bytes) {
  QUOREL_TRY(VmSnapshot snap, json::read_whole_described<VmSnapshot>(bytes));
  if (snap.version != kSnapshotVersion) {
    return Err(VmError::invalid_save_data(
        format("unsupported VmSnapshot version {} (expected {})", snap.version, kSnapshotVersion)));
  }
  return snap;
}

}  // namespace quorel
