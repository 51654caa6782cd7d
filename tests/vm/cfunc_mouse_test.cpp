#include <gtest/gtest.h>

#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using M = MouseCommand;
using fixtures::CallMousePosition;

TEST(CFuncMouse, SubCommands) {
  run_syscall_rows({
      {"0 show", kGen23, {I(9)}, 0x0C, 0, {M{M::Show{}}}, {I(9)}},
      {"1 hide", kGen1, {}, 0x0C, 1, {M{M::Hide{}}}, {}},
      {"2 nop", kGen23, {}, 0x0C, 2, {M{M::Nop{}}}, {}},
      {"3 x then y",
       kGen23,
       {I(9), I(700), I(-40)},
       0x0C,
       3,
       {M{M::MoveTo{-40, 700}}},
       {I(9)}},
      {"4 packed position",
       kGen23,
       {I(9)},
       0x0C,
       4,
       {CallMousePosition{}},
       {I(9), I(static_cast<std::int32_t>(0x7FFF8000u))},
       {},
       "",
       [](RecordingHost& h) { h.mouse_pos = static_cast<std::int32_t>(0x7FFF8000u); }},
      {"5 cursor", kGen1, {I(3)}, 0x0C, 5, {M{M::SetCursor{3}}}, {}},
      {"6 cursor anime", kGen23, {I(4)}, 0x0C, 6, {M{M::SetCursorAnime{4}}}, {}},
      {"7 counted", kGen23, {I(4)}, 0x0C, 7, {}, {I(4)}, {{{0x0C, 7}, 1}}},
  });
}

TEST(CFuncMouse, Underflow) {
  run_syscall_rows({
      {"3 x", kGen23, {}, 0x0C, 3, {}, {}, {}, "CFuncMouse(3).x"},
      {"3 y", kGen23, {I(1)}, 0x0C, 3, {}, {}, {}, "CFuncMouse(3).y"},
      {"5", kGen1, {}, 0x0C, 5, {}, {}, {}, "CFuncMouse(5).cursor_id"},
      {"6", kGen1, {}, 0x0C, 6, {}, {}, {}, "CFuncMouse(6).anime_id"},
  });
}

}  // namespace
}  // namespace quorel::testing
