/*
 * Table-driven tests of the bit array family numbered 0x19, which keeps its bits in
 * vm.state.one_mes.bytes with bit n in byte n / 8 at position n % 8 counted from the low end. Each
 * row seeds the bytes, runs one syscall through run_syscall_row and compares the bytes afterwards,
 * while the row's SyscallRow carries the stack, call, error and unhandled checks. Subcommand 0
 * sizes the array, 1 clears it, 4 sets a bit and 5 reads one. Subcommands 2 and 3 load and store
 * the whole array through the save folder.
 */
#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using fixtures::CallReadSaveFile;
using fixtures::CallWriteSaveFile;

constexpr std::int32_t kOneMes = 0x19;

// One case: the syscall with its stack and expectations, plus the bit bytes seeded before the call
// and those expected after it.
struct OneMesRow {
  SyscallRow call;
  Bytes before;
  Bytes after;
};

// Size rows round bits up to whole bytes and zero the new ones: 9 bits need 2 bytes, and 8 bits
// need 1, so the rest is dropped. Marking grows the array as needed: bit 20 lands in byte 20 / 8 =
// 2 as 1 << (20 % 8) = 0x10. Querying bit 9 tests byte 1 against mask 2. Negative or too-large
// marks and underflows leave the bytes as they were.
TEST(CFuncOneMes, BitOperations) {
  const std::vector<OneMesRow> rows = {
      {{.name = "size 9 gives 2 bytes", .stack = {I(9)}, .category = kOneMes, .subcmd = 0},
       {},
       B({0, 0})},
      {{.name = "size 8 gives 1 byte, cut", .stack = {I(8)}, .category = kOneMes, .subcmd = 0},
       B({1, 2, 3}),
       B({1})},
      {{.name = "size 0 gives none", .stack = {I(0)}, .category = kOneMes, .subcmd = 0},
       B({1, 2}),
       {}},
      {{.name = "size -5 gives none", .stack = {I(-5)}, .category = kOneMes, .subcmd = 0},
       B({1}),
       {}},
      {{.name = "size underflow",
        .category = kOneMes,
        .subcmd = 0,
        .underflow = "CFuncOneMes(0).max"},
       B({1}),
       B({1})},
      {{.name = "clear keeps the length", .category = kOneMes, .subcmd = 1},
       B({0xFF, 3}),
       B({0, 0})},
      {{.name = "mark 20 on empty", .stack = {I(20)}, .category = kOneMes, .subcmd = 4},
       {},
       B({0, 0, 0x10})},
      {{.name = "mark 0 keeps other bits", .stack = {I(0)}, .category = kOneMes, .subcmd = 4},
       B({0x80, 1}),
       B({0x81, 1})},
      {{.name = "mark negative does nothing", .stack = {I(-1)}, .category = kOneMes, .subcmd = 4},
       B({1}),
       B({1})},
      {{.name = "mark past the bit limit does nothing",
        .stack = {I(0x8000000)},
        .category = kOneMes,
        .subcmd = 4},
       B({1}),
       B({1})},
      {{.name = "mark underflow",
        .category = kOneMes,
        .subcmd = 4,
        .underflow = "CFuncOneMes(4).msg_id"},
       {},
       {}},
      {{.name = "query set bit",
        .stack = {I(9)},
        .category = kOneMes,
        .subcmd = 5,
        .stack_after = {I(1)}},
       B({0, 2}),
       B({0, 2})},
      {{.name = "query clear bit",
        .stack = {I(8)},
        .category = kOneMes,
        .subcmd = 5,
        .stack_after = {I(0)}},
       B({0, 2}),
       B({0, 2})},
      {{.name = "query past the end",
        .stack = {I(800)},
        .category = kOneMes,
        .subcmd = 5,
        .stack_after = {I(0)}},
       B({0xFF}),
       B({0xFF})},
      {{.name = "query -1 is read",
        .stack = {I(-1)},
        .category = kOneMes,
        .subcmd = 5,
        .stack_after = {I(1)}},
       {},
       {}},
      {{.name = "query underflow",
        .category = kOneMes,
        .subcmd = 5,
        .underflow = "CFuncOneMes(5).msg_id"},
       {},
       {}},
      {{.name = "sub 6 unhandled",
        .stack = {I(4)},
        .category = kOneMes,
        .subcmd = 6,
        .stack_after = {I(4)},
        .unhandled = {{{kOneMes, 6}, 1}}},
       {},
       {}},
  };
  // Every row gets a fresh rig, so no bytes or counts carry over between cases.
  for (const OneMesRow& row : rows) {
    SCOPED_TRACE(row.call.name);
    Rig r;
    r.vm.state.one_mes.bytes = row.before;
    run_syscall_row(row.call, r);
    EXPECT_EQ(r.vm.state.one_mes.bytes, row.after);
  }
}

// INT32_MAX bits would need about 256 MiB, so the size is capped at 0x1000000 bytes instead. The
// mark row above with bit 0x8000000 asks for byte 0x1000000, one past this cap, and is ignored.
TEST(CFuncOneMes, SizeIsCappedAt16MiB) {
  Rig r;
  run_syscall_row({.name = "INT32_MAX", .stack = {I(0x7FFFFFFF)}, .category = kOneMes, .subcmd = 0},
                  r);
  EXPECT_EQ(r.vm.state.one_mes.bytes.size(), 0x1000000u);
}

// Subcommand 3 writes the array to onemes.dat and subcommand 2 reads it back, replacing the whole
// buffer rather than merging: the one-byte {7} becomes the three stored bytes.
TEST(CFuncOneMes, StoreAndLoadRoundTripThroughTheSaveFolder) {
  Rig r;
  r.vm.state.one_mes.bytes = B({0x81, 0, 4});
  run_syscall_row({.name = "store",
                   .category = kOneMes,
                   .subcmd = 3,
                   .calls = {CallWriteSaveFile{"onemes.dat", B({0x81, 0, 4})}}},
                  r);
  EXPECT_EQ(r.host.save_files["onemes.dat"], B({0x81, 0, 4}));

  r.vm.state.one_mes.bytes = B({7});
  // Clearing the recorded calls leaves the read as the only call the load row has to match.
  r.host.calls.clear();
  run_syscall_row({.name = "load replaces whole",
                   .category = kOneMes,
                   .subcmd = 2,
                   .calls = {CallReadSaveFile{"onemes.dat"}}},
                  r);
  EXPECT_EQ(r.vm.state.one_mes.bytes, B({0x81, 0, 4}));

  // A fresh rig has no onemes.dat, so the read finds nothing and the existing bytes stay.
  Rig missing;
  missing.vm.state.one_mes.bytes = B({7});
  run_syscall_row({.name = "no file keeps the bits",
                   .category = kOneMes,
                   .subcmd = 2,
                   .calls = {CallReadSaveFile{"onemes.dat"}}},
                  missing);
  EXPECT_EQ(missing.vm.state.one_mes.bytes, B({7}));
}

}  // namespace
}  // namespace quorel::testing
