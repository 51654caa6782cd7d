// A short game of each profile, written with that profile's own SYSCALL
// numbering, runs to its end against the recording Host: every call it
// makes is one the VM knows, so nothing is counted as unhandled.
#include <gtest/gtest.h>

#include "vm/vm_rig.h"

namespace quorel::testing {
namespace {

using K = OpKind;

// Runs to the end, clicking through every click wait.
void play_to_end(Rig& r) {
  for (int clicks = 0; clicks < 20; ++clicks) {
    auto result = r.run();
    ASSERT_TRUE(result) << result.error().message();
    if (!r.vm.state.wait_state.is<WaitState::WaitKey>()) break;
    r.vm.acknowledge_input();
  }
  EXPECT_TRUE(r.vm.state.wait_state.is<WaitState::Halted>());
  EXPECT_TRUE(r.vm.state.unhandled_syscalls.empty());
}

// Scripts push a call's arguments last-listed first.
MesAssembler& call(MesAssembler& a, std::int32_t category, std::int32_t sub,
                   std::initializer_list<std::int32_t> top_last = {}) {
  a.args(top_last);
  return a.syscall(category, sub);
}

TEST(ProfileGames, FirstGeneration) {
  Rig r(EngineProfile::QuorelGen1);
  r.host.screen = Bytes(160 * 120 * 4, 0);
  r.host.map3d_answer = 1;
  MesAssembler a;
  a.push_int(0).push_str("Gothic").syscall(0x0A, 0);  // font
  a.push_int(0).push_str("bg.akb").syscall(0x13, 1);  // background
  call(a, 0x1F, 12, {0});                             // message window
  a.ascii("Hello");
  call(a, 0x1F, 0, {0});   // click
  call(a, 0x1F, 13, {1});  // portrait shown
  a.push_int(0).push_str("town.map").syscall(0x1F, 15).push_int(0).syscall(0x1F, 15);
  call(a, 0x1F, 15, {4});                               // a step forward
  call(a, 0x1F, 15, {1}).push_int(2).op(K::SetGlobal);  // walk until the host answers
  a.push_int(0).push_str("bgm.ogg").syscall(0x0F, 1);   // music
  call(a, 0x1F, 510, {1, 20, 10, 0});                   // flags 10..19 := 1
  call(a, 0x1F, 1009, {1, 120, 160});                   // thumbnail
  call(a, 0x1F, 17, {20});                              // portrait faded out
  call(a, 0x1F, 25);
  a.op(K::Ret);
  r.start(a);
  play_to_end(r);
  EXPECT_TRUE(r.host.save_files.contains("thm001"));
}

TEST(ProfileGames, LaterGenerations) {
  Rig r(EngineProfile::QuorelGen23);
  MesAssembler a;
  a.push_int(0).push_str("Gothic").syscall(0x0A, 0);
  call(a, 0x1F, 12, {1});
  a.ascii("Hello");
  call(a, 0x1F, 1, {0});
  call(a, 0x1F, 5).push_int(18).op(K::SetSysvar);        // result stored
  call(a, 0x1F, 160, {0}).push_int(1).op(K::SetGlobal);  // next scenario
  call(a, 0x1F, 110, {4}).push_int(0).op(K::SetGlobal);  // panel step
  call(a, 0x1F, 100, {0, 1});                            // title counter
  call(a, 0x1F, 524, {1, 2, 3});
  a.push_int(0).push_str("se.wav").syscall(0x10, 1);
  call(a, 0x1B, 2);  // redraw
  a.op(K::Ret);
  r.start(a);
  play_to_end(r);
  EXPECT_EQ(r.vm.state.get_global(0), VmValue::of_int(3));
  EXPECT_EQ(r.vm.state.get_global(1), VmValue::of_str("Tal00.mes"));
}

TEST(ProfileGames, ReviewProfile) {
  Rig r(EngineProfile::VarneEngineReview);
  r.host.layer_answer = LayerRect{0, 0, 800, 600};
  MesAssembler a;
  a.push_int(0).push_str("Gothic").syscall(10, 0);  // font
  call(a, 10, 1, {400, 24});                        // size and weight
  call(a, 19, 0, {0, 0, 600, 800, 5});              // a sprite layer
  a.push_int(5).push_str("ch.akb").syscall(19, 1);  // its picture
  call(a, 19, 10, {5});                             // shown
  call(a, 2, 1);                                    // window page cleared
  a.ascii("Hello");
  call(a, 29, 0, {0});                                  // click
  a.push_int(0).push_str("bgm.ogg").syscall(15, 1);     // music
  a.push_int(0).push_str("voice.ogg").syscall(18, 1);   // voice
  a.push_int(3).push_str("cfg/volume").syscall(25, 1);  // XML setting
  call(a, 29, 111, {4});                                // step counter
  call(a, 29, 14, {3, 2});                              // mode 2 on layer 3, one value
  call(a, 29, 2029).push_int(3).op(K::SetGlobal);
  call(a, 26, 4);         // redraw
  call(a, 3, 1, {1, 2});  // shake
  a.op(K::Ret);
  r.start(a);
  play_to_end(r);
  EXPECT_EQ(r.vm.state.get_sysvar(38), VmValue::of_int(0));
  EXPECT_EQ(r.vm.state.get_sysvar(40), VmValue::of_int(800));
  EXPECT_EQ(r.vm.state.get_global(3), VmValue::of_int(1));
}

}  // namespace
}  // namespace quorel::testing
