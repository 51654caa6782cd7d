// The engine's key numbering, shared by the scripts' key queries and the
// input the host hands in.
#pragma once

#include <cstdint>

namespace quorel {

// Engine key codes: DirectInput keyboard scan codes, the virtual codes of
// decide, cancel, shift and ctrl, and the mouse buttons from 512 up.
inline constexpr std::int32_t kKeyEscape = 1;
inline constexpr std::int32_t kKeyDigit1 = 2;  // through 9 = 10
inline constexpr std::int32_t kKeyDigit0 = 11;
inline constexpr std::int32_t kKeyTab = 15;
inline constexpr std::int32_t kKeyW = 17;
inline constexpr std::int32_t kKeyEnter = 28;
inline constexpr std::int32_t kKeyA = 30;
inline constexpr std::int32_t kKeyS = 31;
inline constexpr std::int32_t kKeyD = 32;
inline constexpr std::int32_t kKeySpace = 57;
inline constexpr std::int32_t kKeyPadEnter = 156;
inline constexpr std::int32_t kKeyUp = 200;
inline constexpr std::int32_t kKeyLeft = 203;
inline constexpr std::int32_t kKeyRight = 205;
inline constexpr std::int32_t kKeyDown = 208;
inline constexpr std::int32_t kKeyDecide = 256;
inline constexpr std::int32_t kKeyCancel = 257;
inline constexpr std::int32_t kKeyShift = 258;
inline constexpr std::int32_t kKeyCtrl = 259;
inline constexpr std::int32_t kMouseKeyBase = 512;

}  // namespace quorel
