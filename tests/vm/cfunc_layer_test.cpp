#include <gtest/gtest.h>

#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using L = LayerCommand;

TEST(CFuncLayer, SubCommands) {
  run_syscall_rows({
      {"0 count", kGen23, {I(99), I(300)}, 0x13, 0, {L{L::SetLayerCount{300}}}, {I(99)}},
      {"0 Str pops as 0", kGen1, {S("x")}, 0x13, 0, {L{L::SetLayerCount{0}}}, {}},
      {"1 name then layer",
       kGen23,
       {I(3), S("bg01.akb")},
       0x13,
       1,
       {L{L::LoadImage{3, "bg01.akb"}}},
       {}},
      {"1 Int name is its decimal text",
       kGen1,
       {I(0), I(-12)},
       0x13,
       1,
       {L{L::LoadImage{0, "-12"}}},
       {}},
      {"2 w h layer",
       kGen23,
       {I(-1), I(200), I(5000)},
       0x13,
       2,
       {L{L::NewLayer{5000, 200, -1}}},
       {}},
      {"3 copy, flag 2 is true",
       kGen23,
       {I(99), I(2), I(4), I(8), I(7), I(3), I(40), I(30), I(20), I(10)},
       0x13,
       3,
       {L{L::CopyRect{10, 20, 30, 40, 3, 7, 8, 4, true}}},
       {I(99)}},
      {"3 copy, flag 0",
       kGen1,
       {I(0), I(-2), I(7), I(6), I(5), I(4), I(3), I(2), I(1)},
       0x13,
       3,
       {L{L::CopyRect{1, 2, 3, 4, 5, 6, 7, -2, false}}},
       {}},
      {"4 keyed",
       kGen23,
       {I(0x00FF00), I(8), I(7), I(6), I(5), I(4), I(3), I(2), I(1)},
       0x13,
       4,
       {L{L::CopyRectKeyed{1, 2, 3, 4, 5, 6, 7, 8, 0x00FF00}}},
       {}},
      {"5 blend alpha",
       kGen23,
       {I(8), I(7), I(6), I(5), I(4), I(3), I(2), I(1)},
       0x13,
       5,
       {L{L::BlendRectAlpha{1, 2, 3, 4, 5, 6, 7, 8}}},
       {}},
      {"6 fill, flag pushed first",
       kGen23,
       {I(2), I(0x123456), I(2), I(40), I(30), I(20), I(10)},
       0x13,
       6,
       {L{L::FillRect{10, 20, 30, 40, 2, 0x123456, true}}},
       {}},
      {"6 fill without alpha",
       kGen1,
       {I(0), I(0), I(1), I(600), I(800), I(0), I(0)},
       0x13,
       6,
       {L{L::FillRect{0, 0, 800, 600, 1, 0, false}}},
       {}},
      {"7 halve",
       kGen23,
       {I(5), I(4), I(3), I(2), I(1)},
       0x13,
       7,
       {L{L::HalveRect{1, 2, 3, 4, 5}}},
       {}},
      {"8 opacity 300 clamps to 255",
       kGen23,
       {I(300), I(8), I(7), I(6), I(5), I(4), I(3), I(2), I(1)},
       0x13,
       8,
       {L{L::BlendRectConst{1, 2, 3, 4, 5, 6, 7, 8, 255}}},
       {}},
      {"8 opacity -5 clamps to 0",
       kGen23,
       {I(-5), I(8), I(7), I(6), I(5), I(4), I(3), I(2), I(1)},
       0x13,
       8,
       {L{L::BlendRectConst{1, 2, 3, 4, 5, 6, 7, 8, 0}}},
       {}},
      {"8 opacity 128 kept",
       kGen1,
       {I(128), I(8), I(7), I(6), I(5), I(4), I(3), I(2), I(1)},
       0x13,
       8,
       {L{L::BlendRectConst{1, 2, 3, 4, 5, 6, 7, 8, 128}}},
       {}},
      {"9 alpha 300",
       kGen23,
       {I(300), I(5), I(4), I(3), I(2), I(1)},
       0x13,
       9,
       {L{L::SetAlphaRect{1, 2, 3, 4, 5, 255}}},
       {}},
      {"9 alpha -5",
       kGen23,
       {I(-5), I(5), I(4), I(3), I(2), I(1)},
       0x13,
       9,
       {L{L::SetAlphaRect{1, 2, 3, 4, 5, 0}}},
       {}},
      {"10 counted", kGen23, {I(7)}, 0x13, 10, {}, {I(7)}, {{{0x13, 10}, 1}}},
      {"-1 counted", kGen1, {}, 0x13, -1, {}, {}, {{{0x13, -1}, 1}}},
  });
}

TEST(CFuncLayer, UnderflowLosesThePoppedValuesAndCallsNothing) {
  run_syscall_rows({
      {"0", kGen23, {}, 0x13, 0, {}, {}, {}, "CFuncLayer(0).count"},
      {"1 no name", kGen23, {}, 0x13, 1, {}, {}, {}, "CFuncLayer(1).filename"},
      {"1 no layer", kGen23, {S("a.akb")}, 0x13, 1, {}, {}, {}, "CFuncLayer(1).layer_idx"},
      {"2 no h", kGen1, {I(10)}, 0x13, 2, {}, {}, {}, "CFuncLayer(2).h"},
      {"2 no layer", kGen1, {I(20), I(10)}, 0x13, 2, {}, {}, {}, "CFuncLayer(2).layer"},
      {"3 no flag",
       kGen23,
       {I(8), I(7), I(6), I(5), I(4), I(3), I(2), I(1)},
       0x13,
       3,
       {},
       {},
       {},
       "CFuncLayer(3)"},
      {"4", kGen23, {I(1)}, 0x13, 4, {}, {}, {}, "CFuncLayer(4)"},
      {"5", kGen23, {}, 0x13, 5, {}, {}, {}, "CFuncLayer(5)"},
      {"6 no flag",
       kGen23,
       {I(6), I(5), I(4), I(3), I(2), I(1)},
       0x13,
       6,
       {},
       {},
       {},
       "CFuncLayer(6)"},
      {"7", kGen23, {I(4), I(3), I(2), I(1)}, 0x13, 7, {}, {}, {}, "CFuncLayer(7)"},
      {"8 no opacity",
       kGen23,
       {I(8), I(7), I(6), I(5), I(4), I(3), I(2), I(1)},
       0x13,
       8,
       {},
       {},
       {},
       "CFuncLayer(8)"},
      {"9 no alpha",
       kGen23,
       {I(5), I(4), I(3), I(2), I(1)},
       0x13,
       9,
       {},
       {},
       {},
       "CFuncLayer(9)"},
  });
}

TEST(CFuncLayer, LoadImageStoresTheAnsweredRectangle) {
  for (const bool found : {true, false}) {
    SCOPED_TRACE(found ? "found" : "missing");
    Rig r;
    for (std::int32_t i = 38; i <= 41; ++i) r.vm.state.set_sysvar(i, I(-7));
    if (found) r.host.layer_answer = LayerRect{16, 32, 640, 480};
    run_syscall_row(
        {"1", kGen23, {I(2), S("cg.akb")}, 0x13, 1, {L{L::LoadImage{2, "cg.akb"}}}, {}},
        r);
    const std::vector<std::int32_t> expected =
        found ? std::vector<std::int32_t>{16, 32, 640, 480} : std::vector<std::int32_t>(4, -7);
    for (std::int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(r.vm.state.get_sysvar(38 + i), I(expected[static_cast<std::size_t>(i)])) << i;
    }
  }
}

TEST(CFuncLayer, OnlyLoadImageReadsTheAnswer) {
  Rig r;
  for (std::int32_t i = 38; i <= 41; ++i) r.vm.state.set_sysvar(i, I(-7));
  r.host.layer_answer = LayerRect{1, 2, 3, 4};
  run_syscall_row(
      {"2", kGen23, {I(3), I(8), I(8)}, 0x13, 2, {L{L::NewLayer{8, 8, 3}}}, {}}, r);
  for (std::int32_t i = 38; i <= 41; ++i) EXPECT_EQ(r.vm.state.get_sysvar(i), I(-7)) << i;
}

TEST(CFuncLayer, ScriptPushOrderReachesTheHost) {
  // FillRect pushed as the script writes it: flag first, x last.
  Rig r;
  MesAssembler a;
  a.push_int(1).push_int(0xFF0000).push_int(4).push_int(60).push_int(50).push_int(20).push_int(10);
  a.syscall(0x13, 6).op(OpKind::Ret);
  r.start(a);
  ASSERT_EQ(r.run_error(), "");
  EXPECT_EQ(r.host.calls_of<LayerCommand>(),
            (std::vector<LayerCommand>{L{L::FillRect{10, 20, 50, 60, 4, 0xFF0000, true}}}));
}

}  // namespace
}  // namespace quorel::testing
