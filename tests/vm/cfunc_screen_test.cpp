#include <gtest/gtest.h>

#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using ScreenKind = ScreenCommand::Kind;
using fixtures::CallCurtainVisible;

ScreenCommand sc(ScreenKind kind, std::array<std::int32_t, 6> values) { return {kind, values}; }

TEST(CFuncScreen, SubCommands) {
  const auto six = {I(99), I(6), I(5), I(4), I(3), I(2), I(1)};
  run_syscall_rows({
      {"0 speed then flags",
       kGen23,
       {I(99), I(0xFF0000), I(20)},
       0x15,
       0,
       {sc(ScreenKind::CurtainOn, {20, 0xFF0000, 0, 0, 0, 0})},
       {I(99)}},
      {"1 flags", kGen1, {I(40)}, 0x15, 1, {sc(ScreenKind::CurtainOff, {40, 0, 0, 0, 0, 0})}, {}},
      {"2 six values in pop order",
       kGen23,
       six,
       0x15,
       2,
       {sc(ScreenKind::StartFade, {1, 2, 3, 4, 5, 6})},
       {I(99)}},
      {"3 redraw in gen1",
       kGen1,
       six,
       0x15,
       3,
       {sc(ScreenKind::Redraw, {1, 2, 3, 4, 5, 6})},
       {I(99)}},
      {"3 redraw in gen23",
       kGen23,
       six,
       0x15,
       3,
       {sc(ScreenKind::Redraw, {1, 2, 3, 4, 5, 6})},
       {I(99)}},
      {"4 curtain up",
       kGen23,
       {},
       0x15,
       4,
       {CallCurtainVisible{}},
       {I(1)},
       {},
       "",
       [](RecordingHost& h) { h.curtain_visible = true; }},
      {"4 curtain down", kGen1, {I(5)}, 0x15, 4, {CallCurtainVisible{}}, {I(5), I(0)}},
      {"7 counted", kGen23, {I(5)}, 0x15, 7, {}, {I(5)}, {{{0x15, 7}, 1}}},
      {"5 counted", kGen1, {}, 0x15, 5, {}, {}, {{{0x15, 5}, 1}}},
  });
}

TEST(CFuncScreen, ReviewProfile) {
  // The review games reach this family under their own number, 20.
  run_syscall_rows({
      {"3 raises the curtain from two values",
       kReview,
       {I(2), I(1), I(0x000000), I(8)},
       20,
       3,
       {sc(ScreenKind::CurtainOn, {8, 0, 0, 0, 0, 0})},
       {I(2), I(1)},
       {},
       "",
       nullptr,
       cfunc_screen},
      {"0 unchanged",
       kReview,
       {I(0xFFFFFF), I(8)},
       20,
       0,
       {sc(ScreenKind::CurtainOn, {8, 0xFFFFFF, 0, 0, 0, 0})},
       {},
       {},
       "",
       nullptr,
       cfunc_screen},
      {"7 counted under 20", kReview, {}, 20, 7, {}, {}, {{{20, 7}, 1}}, "", nullptr, cfunc_screen},
      {"3 underflow",
       kReview,
       {I(8)},
       20,
       3,
       {},
       {},
       {},
       "CFuncScreen(3).flags",
       nullptr,
       cfunc_screen},
  });
}

TEST(CFuncScreen, Underflow) {
  run_syscall_rows({
      {"0 speed", kGen23, {}, 0x15, 0, {}, {}, {}, "CFuncScreen(0).speed"},
      {"0 flags", kGen23, {I(3)}, 0x15, 0, {}, {}, {}, "CFuncScreen(0).flags"},
      {"1", kGen1, {}, 0x15, 1, {}, {}, {}, "CFuncScreen(1).flags"},
      {"2",
       kGen23,
       {I(5), I(4), I(3), I(2), I(1)},
       0x15,
       2,
       {},
       {},
       {},
       "CFuncScreen(2)"},
      {"3 gen1 pops six", kGen1, {I(2), I(1)}, 0x15, 3, {}, {}, {}, "CFuncScreen(3)"},
  });
}

}  // namespace
}  // namespace quorel::testing
