// The error of the snapshot JSON codec: a refusal of the text, with the byte
// offset where reading stopped. Callers of the VM's save code see it as the
// VM's serialization error.
#pragma once

#include <cstdint>
#include <string>

#include "vm/vm_error.h"

namespace quorel {

struct SnapshotError {
  enum class Kind : std::uint8_t { Json };
  Kind kind = Kind::Json;
  std::string detail;  // the {} of the fixed text

  std::string message() const;  // "serialization error: {}"
  VmError to_vm_error() const { return VmError::serialization(detail); }

  static SnapshotError json(std::string d) { return {Kind::Json, std::move(d)}; }
  bool operator==(const SnapshotError&) const = default;
};

}  // namespace quorel
