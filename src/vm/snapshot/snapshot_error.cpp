/*
 * Renders a snapshot codec refusal as the fixed serialization-error text.
 */
#include "vm/snapshot/snapshot_error.h"

#include "common/format.h"

namespace quorel {

std::string SnapshotError::message() const { return format("serialization error: {}", detail); }

}  // namespace quorel
