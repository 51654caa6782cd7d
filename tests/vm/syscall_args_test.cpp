// The generic argument popper: a call whose stack runs out part way fails
// with the label of the first row that found it empty, having consumed the
// values the rows before it took, and sends nothing to the runtime.
#include <gtest/gtest.h>

#include "common/format.h"
#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

// One underflow case: the profile and syscall to dispatch, the values already on the stack, and
// the row label the error must carry.
struct UnderflowCase {
  const char* name;
  EngineProfile profile;
  std::int32_t category;
  std::int32_t subcmd;
  std::vector<VmValue> stack;  // bottom first; one value short or more
  std::string label;
};

VmValue i(std::int32_t v) { return VmValue::of_int(v); }
VmValue s(const char* v) { return VmValue::of_str(v); }

constexpr auto kGen23 = EngineProfile::QuorelGen23;
constexpr auto kGen1 = EngineProfile::QuorelGen1;
constexpr auto kReview = EngineProfile::VarneEngineReview;

// Rows pop top first in their listed order, so each stack runs out part way. In the first case
// "bg.bmp" fills the filename row and the layer_idx row finds nothing. Labels without a field,
// such as "CFuncLayer(3)", are the ones the rows themselves report.
const std::vector<UnderflowCase> kCases = {
    {"layer load, no layer", kGen23, 0x13, 1, {s("bg.bmp")}, "CFuncLayer(1).layer_idx"},
    {"layer load, empty", kGen23, 0x13, 1, {}, "CFuncLayer(1).filename"},
    {"layer copy, last of nine", kGen23, 0x13, 3,
     {i(8), i(7), i(6), i(5), i(4), i(3), i(2), i(1)}, "CFuncLayer(3)"},
    {"layer fill, flag missing", kGen23, 0x13, 6, {i(0xFF), i(2), i(8), i(8), i(0), i(0)},
     "CFuncLayer(6)"},
    {"review sprite load, no id", kReview, 19, 1, {s("a.bmp")}, "CFuncSprite(1).id"},
    {"review new sprite, kind missing", kReview, 19, 0, {i(0), i(32), i(64), i(3)},
     "CFuncSprite(0).kind"},
    {"review hide sprite 28", kReview, 19, 28, {}, "CFuncSprite(28).id"},
    {"review window visible", kReview, 2, 2, {}, "CFuncMesWnd(2).visible"},
    {"review font size, weight missing", kReview, 10, 1, {i(20)}, "CFuncFont(1).weight"},
    {"xml set, value missing", kReview, 25, 1, {s("a/b")}, "CFuncXML(1).value"},
    {"ini read, default missing", kGen23, 0x1A, 0, {s("key"), s("sec")}, "CFuncIni(0).default"},
    {"save record, slot missing", kGen23, 0x1C, 4, {i(1), i(3), i(10)}, "CFuncSave(4).slot"},
    {"flag range, count missing", kGen23, 0x0E, 7, {i(5), i(1)}, "CFuncFlag(7).count"},
    {"flag sizes, mem missing", kGen23, 0x0E, 0, {i(8), i(8), i(8)}, "CFuncFlag(0).mem"},
    {"audio play, channel missing", kGen23, 0x0F, 1, {s("bgm.ogg")}, "Audio(1).channel"},
    {"movie scene, flags missing", kGen23, 0x18, 1, {i(4)}, "CFuncMovie(1).flags"},
    {"anime wait, slot missing", kGen23, 0x0D, 8, {i(2)}, "CFuncAnime(8).slot"},
    {"transition rect, speed missing", kGen23, 0x1E, 1, {i(1), i(8), i(8), i(0), i(0)},
     "CFuncTrans(1)"},
    {"wait, pump missing", kGen23, 0x1D, 0, {i(100)}, "CFuncWait(0).pump_anim"},
    {"portrait form 5, expr missing", kGen1, 0x1F, 13, {i(1), s("b.rmt"), s("a.x"), i(5)},
     "CharPortrait(5).expr_idx"},
    {"map cell, value missing", kGen1, 0x1F, 15, {i(3), i(2), i(11)}, "C3DMap(11).val"},
    {"map load from a text form", kGen1, 0x1F, 15, {s("x")}, "C3DMap(0).filename"},
    {"thumbnail, slot missing", kGen23, 0x1F, 1009, {i(120), i(160)}, "CFuncExec(0x3F1).slot"},
};

TEST(SyscallArgs, UnderflowConsumesWhatWasPoppedAndNamesTheEmptyRow) {
  for (const UnderflowCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig r(c.profile);
    r.stack() = c.stack;
    // The sysvar count is recorded so that a row writing a sysvar before the failure would show up
    // as growth.
    const std::uint64_t sysvars_before = r.vm.state.sysvars.size();
    // The sub-command is pushed first so that the category ends on top, the order in which the
    // syscall pops them.
    r.vm.push_int(c.subcmd);
    r.vm.push_int(c.category);
    const Result<void, VmError> result = r.vm.syscall(kRowPc, r.host);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, VmError::Kind::StackUnderflow);
    EXPECT_EQ(result.error().detail, c.label);
    EXPECT_EQ(result.error().message(),
              format("evaluation stack underflow at {}+0x{:x} ({})", r.vm.state.script_name,
                     kRowPc, c.label));
    // Every value the earlier rows took is gone; nothing went to the runtime.
    EXPECT_TRUE(r.stack().empty());
    EXPECT_TRUE(r.host.calls.empty());
    EXPECT_EQ(r.vm.state.sysvars.size(), sysvars_before);
    // An underflow is returned as an error and is not counted as an unhandled syscall.
    EXPECT_TRUE(r.vm.state.unhandled_syscalls.empty());
  }
}

// A value below the arguments stays where it is when they are all there.
TEST(SyscallArgs, TakesOnlyItsOwnRows) {
  // Category 0x14 sub-command 1 takes just the 7 here and leaves the 99 under it.
  Rig r(kGen23);
  r.stack() = {i(99), i(7)};
  r.vm.push_int(1);
  r.vm.push_int(0x14);
  ASSERT_TRUE(r.vm.syscall(kRowPc, r.host));
  EXPECT_EQ(r.stack(), std::vector<VmValue>{i(99)});
}

// One field for each conversion the rows apply: text, int, zero test, byte and the whole value.
struct Pair {
  std::string text;
  std::int32_t n = 0;
  bool zero = false;
  std::uint8_t byte = 0;
  VmValue whole;
};

// Rows pop in listed order from the top. "P.dropped" has no target, so its value is popped and
// thrown away, and zero_into stores whether the value was 0.
constexpr ArgRow<Pair> kPairRows[] = {
    {"P.text", into<&Pair::text>},      ArgRow<Pair>{"P.dropped"},
    {"P.n", into<&Pair::n>},            {"P.zero", zero_into<&Pair::zero>},
    {"P.byte", into<&Pair::byte>},      {"P.whole", into<&Pair::whole>},
};

// The rows before a failing one have stored their values, converted as the
// field's type reads them.
TEST(SyscallArgs, RowsBeforeTheFailingOneKeepTheirValues) {
  struct Case {
    std::vector<VmValue> stack;  // bottom first
    std::string label;           // "" when every row finds a value
    Pair expected;
  };
  // In the fourth case the stack is {300, 0, -3, 5, "a"}. "a" goes to text, 5 is dropped, -3 goes
  // to n, 0 sets zero to true and 300 clamps to byte 255. Then P.whole finds nothing. In the last
  // case -9 clamps to byte 0 and 7 leaves zero false. In the second case Int 12 is read as the
  // text "12".
  const std::vector<Case> cases = {
      {{}, "P.text", {"", 0, false, 0, VmValue{}}},
      {{i(12)}, "P.dropped", {"12", 0, false, 0, VmValue{}}},
      {{i(-3), i(5), s("a")}, "P.zero", {"a", -3, false, 0, VmValue{}}},
      {{i(300), i(0), i(-3), i(5), s("a")}, "P.whole", {"a", -3, true, 255, VmValue{}}},
      {{s("w"), i(-9), i(7), i(4), i(5), s("a")}, "", {"a", 4, false, 0, s("w")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig r(kGen23);
    r.stack() = c.stack;
    Pair got;
    const Result<void, VmError> result =
        take_args(r.vm, kRowPc, std::span<const ArgRow<Pair>>(kPairRows), got);
    // An empty label marks the case in which every row finds a value.
    if (c.label.empty()) {
      EXPECT_TRUE(result);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().detail, c.label);
    }
    EXPECT_EQ(got.text, c.expected.text);
    EXPECT_EQ(got.n, c.expected.n);
    EXPECT_EQ(got.zero, c.expected.zero);
    EXPECT_EQ(got.byte, c.expected.byte);
    EXPECT_EQ(got.whole, c.expected.whole);
    // Whether take_args fails or not, every value the rows took is gone.
    EXPECT_TRUE(r.stack().empty());
  }
}

}  // namespace
}  // namespace quorel::testing
