#include <gtest/gtest.h>

#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using fixtures::CallMap3dDisplay;

TEST(CFunc3D, CodesPerProfile) {
  run_syscall_rows({
      {"gen23 0", kGen23, {I(9)}, 0x20, 0, {CallMap3dDisplay{0, 0}}, {I(9)}},
      {"gen23 1", kGen23, {}, 0x20, 1, {CallMap3dDisplay{1, 1}}, {}},
      {"gen23 2 pops",
       kGen23,
       {I(9), I(12)},
       0x20,
       2,
       {CallMap3dDisplay{2, 12}},
       {I(9)}},
      {"gen23 3 pops", kGen23, {I(-3)}, 0x20, 3, {CallMap3dDisplay{3, -3}}, {}},
      {"gen23 4", kGen23, {}, 0x20, 4, {CallMap3dDisplay{4, 4}}, {}},
      {"gen23 5", kGen23, {}, 0x20, 5, {CallMap3dDisplay{4, 5}}, {}},
      {"gen23 6 counted", kGen23, {I(1)}, 0x20, 6, {}, {I(1)}, {{{32, 6}, 1}}},
      {"gen1 0", kGen1, {I(9)}, 0x20, 0, {CallMap3dDisplay{5, 0}}, {I(9)}},
      {"gen1 1", kGen1, {}, 0x20, 1, {CallMap3dDisplay{6, 1}}, {}},
      {"gen1 2 pops the speed", kGen1, {I(30)}, 0x20, 2, {CallMap3dDisplay{7, 30}}, {}},
      {"gen1 3 pops the speed", kGen1, {I(40)}, 0x20, 3, {CallMap3dDisplay{8, 40}}, {}},
      {"gen1 4", kGen1, {}, 0x20, 4, {CallMap3dDisplay{4, 4}}, {}},
      {"gen1 5", kGen1, {}, 0x20, 5, {CallMap3dDisplay{4, 5}}, {}},
      {"gen1 -1 counted", kGen1, {}, 0x20, -1, {}, {}, {{{32, -1}, 1}}},
      {"review uses the later codes",
       kReview,
       {I(7)},
       0x20,
       2,
       {CallMap3dDisplay{2, 7}},
       {},
       {},
       "",
       nullptr,
       cfunc_3d},
      {"review 1", kReview, {}, 0x20, 1, {CallMap3dDisplay{1, 1}}, {}, {}, "", nullptr, cfunc_3d},
  });
}

TEST(CFunc3D, UnderflowLabelsPerProfile) {
  run_syscall_rows({
      {"gen1 2", kGen1, {}, 0x20, 2, {}, {}, {}, "CFunc3D(2).speed"},
      {"gen1 3", kGen1, {}, 0x20, 3, {}, {}, {}, "CFunc3D(3).speed"},
      {"gen23 2", kGen23, {}, 0x20, 2, {}, {}, {}, "CFunc3D(2)"},
      {"gen23 3", kGen23, {}, 0x20, 3, {}, {}, {}, "CFunc3D(3)"},
  });
}

TEST(CFunc3D, UnderflowTextNamesScriptAndOffset) {
  Rig r(kGen1);
  MesAssembler a;
  a.syscall(0x20, 2);
  r.start(a);
  EXPECT_EQ(r.run_error(), "evaluation stack underflow at main.mes+0xa (CFunc3D(2).speed)");
  EXPECT_TRUE(r.host.calls.empty());
}

}  // namespace
}  // namespace quorel::testing
