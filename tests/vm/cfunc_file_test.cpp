/*
 * Table-driven tests of the file-buffer syscall category. Each row gives a subcommand, the stack
 * it pops, the host calls it must make, and the file and memory buffers before and after.
 * Subcommand 0 resizes the file buffer. Subcommand 1 loads a host data file into both buffers at
 * an offset, subcommand 2 writes the head of the file buffer to a named file, and subcommand 3 is
 * counted as unhandled. Every row runs on a fresh Rig, so rows share no state, and both buffers
 * stop growing at 0x100000 bytes.
 */
#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

using fixtures::CallReadDataFile;
using fixtures::CallWriteDataFile;

// Category number passed with every row here; it is also the first half of the key under which an
// unhandled subcommand is counted.
constexpr std::int32_t kFile = 0x12;

// One case: the syscall row, which carries its stack, expected host calls and underflow label,
// plus the file and memory buffers before and after the call.
struct FileRow {
  SyscallRow call;
  Bytes file_before, mem_before;
  Bytes file_after, mem_after;
};

void run_file_rows(const std::vector<FileRow>& rows) {
  for (const FileRow& row : rows) {
    SCOPED_TRACE(row.call.name);
    Rig r(row.call.profile);
    r.host.data_files["four.bin"] = B({9, 8, 7, 6});
    r.host.data_files["empty.bin"] = {};
    r.vm.state.file_buf = row.file_before;
    r.vm.state.mem_buf = row.mem_before;
    run_syscall_row(row.call, r);
    EXPECT_EQ(r.vm.state.file_buf, row.file_after);
    EXPECT_EQ(r.vm.state.mem_buf, row.mem_after);
  }
}

TEST(CFuncFile, ResizeClampsToTheBufferLimit) {
  // Growing pads with zeros, while a negative or Str size empties the buffer. On underflow the
  // buffer is left as it was. The unhandled subcommand keeps its argument on the stack and bumps
  // the count for {kFile, 3}.
  run_file_rows({
      {{.name = "grow with zeros", .stack = {I(5)}, .category = kFile, .subcmd = 0},
       B({1, 2, 3}),
       B({4}),
       B({1, 2, 3, 0, 0}),
       B({4})},
      {{.name = "cut", .stack = {I(2)}, .category = kFile, .subcmd = 0},
       B({1, 2, 3}),
       {},
       B({1, 2}),
       {}},
      {{.name = "negative empties", .stack = {I(-1)}, .category = kFile, .subcmd = 0},
       B({1, 2, 3}),
       {},
       {},
       {}},
      {{.name = "Str counts as 0", .stack = {S("12")}, .category = kFile, .subcmd = 0},
       B({1}),
       {},
       {},
       {}},
      {{.name = "size underflow", .category = kFile, .subcmd = 0, .underflow = "CFuncFile(0).size"},
       B({1}),
       {},
       B({1}),
       {}},
      {{.name = "sub 3 unhandled",
        .stack = {I(1)},
        .category = kFile,
        .subcmd = 3,
        .stack_after = {I(1)},
        .unhandled = {{{kFile, 3}, 1}}},
       {},
       {},
       {},
       {}},
  });
  // A request of 0x200000 bytes stops at the 0x100000-byte limit, all zeros because the buffer
  // starts empty.
  Rig r;
  run_syscall_row({.name = "0x200000", .stack = {I(0x200000)}, .category = kFile, .subcmd = 0}, r);
  EXPECT_EQ(r.vm.state.file_buf, Bytes(0x100000, 0));
}

// The file is copied at the offset into both buffers, each padded with zeros up to the offset, and
// bytes past the copied part are kept: six 1s become 9, 8, 7, 6, 1, 1. A negative offset is read
// as 0, and a missing or empty file changes neither buffer. An offset of 0x100000 leaves no room,
// so the host is not asked.
TEST(CFuncFile, LoadCopiesIntoBothBuffers) {
  // The name is on top, the offset under it.
  run_file_rows({
      {{.name = "at 0",
        .stack = {I(0), S("four.bin")},
        .category = kFile,
        .subcmd = 1,
        .calls = {CallReadDataFile{"four.bin"}}},
       {},
       B({1, 1, 1, 1, 1, 1}),
       B({9, 8, 7, 6}),
       B({9, 8, 7, 6, 1, 1})},
      {{.name = "at 2 grows with zeros",
        .stack = {I(2), S("four.bin")},
        .category = kFile,
        .subcmd = 1,
        .calls = {CallReadDataFile{"four.bin"}}},
       B({5}),
       {},
       B({5, 0, 9, 8, 7, 6}),
       B({0, 0, 9, 8, 7, 6})},
      {{.name = "negative offset counts as 0",
        .stack = {I(-3), S("four.bin")},
        .category = kFile,
        .subcmd = 1,
        .calls = {CallReadDataFile{"four.bin"}}},
       {},
       {},
       B({9, 8, 7, 6}),
       B({9, 8, 7, 6})},
      {{.name = "missing file leaves both",
        .stack = {I(0), S("none.bin")},
        .category = kFile,
        .subcmd = 1,
        .calls = {CallReadDataFile{"none.bin"}}},
       B({1}),
       B({2}),
       B({1}),
       B({2})},
      {{.name = "empty file leaves both",
        .stack = {I(1), S("empty.bin")},
        .category = kFile,
        .subcmd = 1,
        .calls = {CallReadDataFile{"empty.bin"}}},
       B({1}),
       B({2}),
       B({1}),
       B({2})},
      {{.name = "offset 0x100000 asks nothing",
        .stack = {I(0x100000), S("four.bin")},
        .category = kFile,
        .subcmd = 1},
       B({1}),
       {},
       B({1}),
       {}},
      {{.name = "offset underflow loses the name",
        .stack = {S("four.bin")},
        .category = kFile,
        .subcmd = 1,
        .underflow = "CFuncFile(1).offset"},
       {},
       {},
       {},
       {}},
      {{.name = "name underflow",
        .category = kFile,
        .subcmd = 1,
        .underflow = "CFuncFile(1).filename"},
       {},
       {},
       {},
       {}},
  });
}

// Offset 0xFFFF0 leaves 0x100000 - 0xFFFF0 = 16 bytes before the limit, so only the first 16 of
// the 100 file bytes land in each buffer. Each buffer grows to exactly the limit, and the byte
// just before the offset stays 0.
TEST(CFuncFile, LoadNearTheEndIsCutAtTheLimit) {
  Rig r;
  Bytes hundred(100);
  for (std::size_t i = 0; i < hundred.size(); ++i) hundred[i] = static_cast<std::uint8_t>(i + 1);
  r.host.data_files["d.bin"] = hundred;
  run_syscall_row({.name = "0xFFFF0",
                   .stack = {I(0xFFFF0), S("d.bin")},
                   .category = kFile,
                   .subcmd = 1,
                   .calls = {CallReadDataFile{"d.bin"}}},
                  r);
  for (const Bytes* buf : {&r.vm.state.file_buf, &r.vm.state.mem_buf}) {
    ASSERT_EQ(buf->size(), 0x100000u);
    EXPECT_EQ(Bytes(buf->begin() + 0xFFFF0, buf->end()),
              Bytes(hundred.begin(), hundred.begin() + 16));
    EXPECT_EQ((*buf)[0xFFFEF], 0);
  }
}

// The size sits under the name, and the first min(size, length) bytes of the file buffer are
// written, so 10 writes all four. A negative size still makes the write call, with no bytes. The
// name reaches the host as given, and the file buffer itself is not changed.
TEST(CFuncFile, StoreWritesTheHeadOfTheFileBuffer) {
  const Bytes buf = B({1, 2, 3, 4});
  run_file_rows({
      {{.name = "two bytes",
        .stack = {I(2), S("out.dat")},
        .category = kFile,
        .subcmd = 2,
        .calls = {CallWriteDataFile{"out.dat", B({1, 2})}}},
       buf,
       {},
       buf,
       {}},
      {{.name = "above the length writes it all",
        .stack = {I(10), S("out.dat")},
        .category = kFile,
        .subcmd = 2,
        .calls = {CallWriteDataFile{"out.dat", buf}}},
       buf,
       {},
       buf,
       {}},
      {{.name = "negative writes nothing",
        .stack = {I(-1), S("out.dat")},
        .category = kFile,
        .subcmd = 2,
        .calls = {CallWriteDataFile{"out.dat", {}}}},
       buf,
       {},
       buf,
       {}},
      {{.name = "name handed on unchanged",
        .stack = {I(1), S("../up/out.dat")},
        .category = kFile,
        .subcmd = 2,
        .calls = {CallWriteDataFile{"../up/out.dat", B({1})}}},
       buf,
       {},
       buf,
       {}},
      {{.name = "size underflow",
        .stack = {S("out.dat")},
        .category = kFile,
        .subcmd = 2,
        .underflow = "CFuncFile(2).size"},
       buf,
       {},
       buf,
       {}},
  });
  // A refused write is the runtime's to report; the script goes on.
  Rig r;
  // The host is set to refuse writes; the row still expects just the one write call and no
  // underflow.
  r.host.write_result = false;
  r.vm.state.file_buf = buf;
  run_syscall_row({.name = "refused",
                   .stack = {I(1), S("out.dat")},
                   .category = kFile,
                   .subcmd = 2,
                   .calls = {CallWriteDataFile{"out.dat", B({1})}}},
                  r);
}

}  // namespace
}  // namespace quorel::testing
