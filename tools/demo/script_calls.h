// The system calls the sample's start script makes and the script scan
// reads back: (category, sub-command) pairs of the SYSCALL instruction.
#pragma once

#include <cstdint>

namespace quorel::demo {

// Effect sound bus; sub-command 1 (or 5) plays (filename, channel).
inline constexpr std::int32_t kEffectCategory = 0x10;
// Engine services; sub-command 0 (or 1) takes one argument and waits for a click.
inline constexpr std::int32_t kExecCategory = 0x1F;

}  // namespace quorel::demo
