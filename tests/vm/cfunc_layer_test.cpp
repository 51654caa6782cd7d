/*
 * Exercises the layer system call (category 0x13): each sub-command pops its arguments from the
 * top of the stack in a fixed order, turns Str values into 0 and Int file names into decimal text,
 * and records one LayerCommand on the host. A short stack raises an underflow naming what could
 * not be read, and unknown sub-commands are only counted. Loading an image also copies the
 * rectangle the host answers into system variables 38 to 41, and an assembled script confirms the
 * push order end to end.
 */
#include <gtest/gtest.h>

#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using L = LayerCommand;

// Pop order reads right to left in each stack list: for sub-command 2, {-1, 200, 5000} yields
// 5000, 200 and then layer -1. Sub-command 3 takes nine values and turns a nonzero last flag such
// as 2 into true; sub-command 6 pops six values and then the flag pushed first. Opacity and alpha
// for 8 and 9 are clamped to 0..255, so 300 becomes 255 and -5 becomes 0, while 128 passes
// through.
TEST(CFuncLayer, SubCommands) {
  run_syscall_rows({
      {.name = "0 count",
       .profile = kGen23,
       .stack = {I(99), I(300)},
       .category = 0x13,
       .subcmd = 0,
       .calls = {L{L::SetLayerCount{300}}},
       .stack_after = {I(99)}},
      {.name = "0 Str pops as 0",
       .profile = kGen1,
       .stack = {S("x")},
       .category = 0x13,
       .subcmd = 0,
       .calls = {L{L::SetLayerCount{0}}}},
      {.name = "1 name then layer",
       .profile = kGen23,
       .stack = {I(3), S("bg01.akb")},
       .category = 0x13,
       .subcmd = 1,
       .calls = {L{L::LoadImage{3, "bg01.akb"}}}},
      {.name = "1 Int name is its decimal text",
       .profile = kGen1,
       .stack = {I(0), I(-12)},
       .category = 0x13,
       .subcmd = 1,
       .calls = {L{L::LoadImage{0, "-12"}}}},
      {.name = "2 w h layer",
       .profile = kGen23,
       .stack = {I(-1), I(200), I(5000)},
       .category = 0x13,
       .subcmd = 2,
       .calls = {L{L::NewLayer{5000, 200, -1}}}},
      {.name = "3 copy, flag 2 is true",
       .profile = kGen23,
       .stack = {I(99), I(2), I(4), I(8), I(7), I(3), I(40), I(30), I(20), I(10)},
       .category = 0x13,
       .subcmd = 3,
       .calls = {L{L::CopyRect{10, 20, 30, 40, 3, 7, 8, 4, true}}},
       .stack_after = {I(99)}},
      {.name = "3 copy, flag 0",
       .profile = kGen1,
       .stack = {I(0), I(-2), I(7), I(6), I(5), I(4), I(3), I(2), I(1)},
       .category = 0x13,
       .subcmd = 3,
       .calls = {L{L::CopyRect{1, 2, 3, 4, 5, 6, 7, -2, false}}}},
      {.name = "4 keyed",
       .profile = kGen23,
       .stack = {I(0x00FF00), I(8), I(7), I(6), I(5), I(4), I(3), I(2), I(1)},
       .category = 0x13,
       .subcmd = 4,
       .calls = {L{L::CopyRectKeyed{1, 2, 3, 4, 5, 6, 7, 8, 0x00FF00}}}},
      {.name = "5 blend alpha",
       .profile = kGen23,
       .stack = {I(8), I(7), I(6), I(5), I(4), I(3), I(2), I(1)},
       .category = 0x13,
       .subcmd = 5,
       .calls = {L{L::BlendRectAlpha{1, 2, 3, 4, 5, 6, 7, 8}}}},
      {.name = "6 fill, flag pushed first",
       .profile = kGen23,
       .stack = {I(2), I(0x123456), I(2), I(40), I(30), I(20), I(10)},
       .category = 0x13,
       .subcmd = 6,
       .calls = {L{L::FillRect{10, 20, 30, 40, 2, 0x123456, true}}}},
      {.name = "6 fill without alpha",
       .profile = kGen1,
       .stack = {I(0), I(0), I(1), I(600), I(800), I(0), I(0)},
       .category = 0x13,
       .subcmd = 6,
       .calls = {L{L::FillRect{0, 0, 800, 600, 1, 0, false}}}},
      {.name = "7 halve",
       .profile = kGen23,
       .stack = {I(5), I(4), I(3), I(2), I(1)},
       .category = 0x13,
       .subcmd = 7,
       .calls = {L{L::HalveRect{1, 2, 3, 4, 5}}}},
      {.name = "8 opacity 300 clamps to 255",
       .profile = kGen23,
       .stack = {I(300), I(8), I(7), I(6), I(5), I(4), I(3), I(2), I(1)},
       .category = 0x13,
       .subcmd = 8,
       .calls = {L{L::BlendRectConst{1, 2, 3, 4, 5, 6, 7, 8, 255}}}},
      {.name = "8 opacity -5 clamps to 0",
       .profile = kGen23,
       .stack = {I(-5), I(8), I(7), I(6), I(5), I(4), I(3), I(2), I(1)},
       .category = 0x13,
       .subcmd = 8,
       .calls = {L{L::BlendRectConst{1, 2, 3, 4, 5, 6, 7, 8, 0}}}},
      {.name = "8 opacity 128 kept",
       .profile = kGen1,
       .stack = {I(128), I(8), I(7), I(6), I(5), I(4), I(3), I(2), I(1)},
       .category = 0x13,
       .subcmd = 8,
       .calls = {L{L::BlendRectConst{1, 2, 3, 4, 5, 6, 7, 8, 128}}}},
      {.name = "9 alpha 300",
       .profile = kGen23,
       .stack = {I(300), I(5), I(4), I(3), I(2), I(1)},
       .category = 0x13,
       .subcmd = 9,
       .calls = {L{L::SetAlphaRect{1, 2, 3, 4, 5, 255}}}},
      {.name = "9 alpha -5",
       .profile = kGen23,
       .stack = {I(-5), I(5), I(4), I(3), I(2), I(1)},
       .category = 0x13,
       .subcmd = 9,
       .calls = {L{L::SetAlphaRect{1, 2, 3, 4, 5, 0}}}},
      {.name = "10 counted",
       .profile = kGen23,
       .stack = {I(7)},
       .category = 0x13,
       .subcmd = 10,
       .stack_after = {I(7)},
       .unhandled = {{{0x13, 10}, 1}}},
      {.name = "-1 counted",
       .profile = kGen1,
       .category = 0x13,
       .subcmd = -1,
       .unhandled = {{{0x13, -1}, 1}}},
  });
}

// No row sets calls or stack_after, matching the test name: values popped before the failing field
// are gone and nothing reaches the host. For sub-commands 3 to 9 the expected text names only the
// sub-command.
TEST(CFuncLayer, UnderflowLosesThePoppedValuesAndCallsNothing) {
  run_syscall_rows({
      {.name = "0",
       .profile = kGen23,
       .category = 0x13,
       .subcmd = 0,
       .underflow = "CFuncLayer(0).count"},
      {.name = "1 no name",
       .profile = kGen23,
       .category = 0x13,
       .subcmd = 1,
       .underflow = "CFuncLayer(1).filename"},
      {.name = "1 no layer",
       .profile = kGen23,
       .stack = {S("a.akb")},
       .category = 0x13,
       .subcmd = 1,
       .underflow = "CFuncLayer(1).layer_idx"},
      {.name = "2 no h",
       .profile = kGen1,
       .stack = {I(10)},
       .category = 0x13,
       .subcmd = 2,
       .underflow = "CFuncLayer(2).h"},
      {.name = "2 no layer",
       .profile = kGen1,
       .stack = {I(20), I(10)},
       .category = 0x13,
       .subcmd = 2,
       .underflow = "CFuncLayer(2).layer"},
      {.name = "3 no flag",
       .profile = kGen23,
       .stack = {I(8), I(7), I(6), I(5), I(4), I(3), I(2), I(1)},
       .category = 0x13,
       .subcmd = 3,
       .underflow = "CFuncLayer(3)"},
      {.name = "4",
       .profile = kGen23,
       .stack = {I(1)},
       .category = 0x13,
       .subcmd = 4,
       .underflow = "CFuncLayer(4)"},
      {.name = "5", .profile = kGen23, .category = 0x13, .subcmd = 5, .underflow = "CFuncLayer(5)"},
      {.name = "6 no flag",
       .profile = kGen23,
       .stack = {I(6), I(5), I(4), I(3), I(2), I(1)},
       .category = 0x13,
       .subcmd = 6,
       .underflow = "CFuncLayer(6)"},
      {.name = "7",
       .profile = kGen23,
       .stack = {I(4), I(3), I(2), I(1)},
       .category = 0x13,
       .subcmd = 7,
       .underflow = "CFuncLayer(7)"},
      {.name = "8 no opacity",
       .profile = kGen23,
       .stack = {I(8), I(7), I(6), I(5), I(4), I(3), I(2), I(1)},
       .category = 0x13,
       .subcmd = 8,
       .underflow = "CFuncLayer(8)"},
      {.name = "9 no alpha",
       .profile = kGen23,
       .stack = {I(5), I(4), I(3), I(2), I(1)},
       .category = 0x13,
       .subcmd = 9,
       .underflow = "CFuncLayer(9)"},
  });
}

TEST(CFuncLayer, LoadImageStoresTheAnsweredRectangle) {
  // Runs once with a host answer and once without, both starting from the same -7 markers.
  for (const bool found : {true, false}) {
    SCOPED_TRACE(found ? "found" : "missing");
    Rig r;
    // Seed system variables 38 to 41 with -7 so an untouched slot can be told apart from a written
    // one.
    for (std::int32_t i = 38; i <= 41; ++i) r.vm.state.set_sysvar(i, I(-7));
    if (found) r.host.layer_answer = LayerRect{16, 32, 640, 480};
    run_syscall_row({.name = "1",
                     .profile = kGen23,
                     .stack = {I(2), S("cg.akb")},
                     .category = 0x13,
                     .subcmd = 1,
                     .calls = {L{L::LoadImage{2, "cg.akb"}}}},
                    r);
    // Found: the answer fields 16, 32, 640, 480 land in slots 38 to 41 in that order; missing: all
    // four keep -7.
    const std::vector<std::int32_t> expected =
        found ? std::vector<std::int32_t>{16, 32, 640, 480} : std::vector<std::int32_t>(4, -7);
    for (std::int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(r.vm.state.get_sysvar(38 + i), I(expected[static_cast<std::size_t>(i)])) << i;
    }
  }
}

// The host has an answer, but sub-command 2 runs instead of 1; slots 38 to 41 must still read -7,
// so only the image load copies the answer.
TEST(CFuncLayer, OnlyLoadImageReadsTheAnswer) {
  Rig r;
  for (std::int32_t i = 38; i <= 41; ++i) r.vm.state.set_sysvar(i, I(-7));
  r.host.layer_answer = LayerRect{1, 2, 3, 4};
  run_syscall_row({.name = "2",
                   .profile = kGen23,
                   .stack = {I(3), I(8), I(8)},
                   .category = 0x13,
                   .subcmd = 2,
                   .calls = {L{L::NewLayer{8, 8, 3}}}},
                  r);
  for (std::int32_t i = 38; i <= 41; ++i) EXPECT_EQ(r.vm.state.get_sysvar(i), I(-7)) << i;
}

TEST(CFuncLayer, ScriptPushOrderReachesTheHost) {
  // FillRect pushed as the script writes it: flag first, x last.
  Rig r;
  MesAssembler a;
  // Seven pushes leave 10 on top, so the call pops 10, 20, 50, 60, 4, 0xFF0000 and finally 1,
  // which becomes the true flag.
  a.push_int(1).push_int(0xFF0000).push_int(4).push_int(60).push_int(50).push_int(20).push_int(10);
  a.syscall(0x13, 6).op(OpKind::Ret);
  r.start(a);
  // The program must finish with no run error before the recorded commands are compared.
  ASSERT_EQ(r.run_error(), "");
  // Exactly one FillRect must be recorded, with its fields in pop order rather than push order.
  EXPECT_EQ(r.host.calls_of<LayerCommand>(),
            (std::vector<LayerCommand>{L{L::FillRect{10, 20, 50, 60, 4, 0xFF0000, true}}}));
}

}  // namespace
}  // namespace quorel::testing
