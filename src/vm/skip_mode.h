// Whether the player is skipping: the runtime sets bit 0x4000 of the
// text-mode system variable while skip is on.
#pragma once

#include "vm/state.h"

namespace quorel {

inline constexpr std::int32_t kSkipModeBit = 0x4000;

// A missing variable or a Str there means no skip.
inline bool skip_mode_on(const VmState& state) {
  const std::int32_t index = state.text_mode_index();
  if (index < 0 || static_cast<std::size_t>(index) >= state.sysvars.size()) return false;
  const VmValue& v = state.sysvars[static_cast<std::size_t>(index)];
  return v.is_int() && (v.to_int() & kSkipModeBit) != 0;
}

}  // namespace quorel
