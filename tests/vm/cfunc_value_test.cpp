/*
 * Tests of the value family numbered 0x0B: sub 0 pops an integer and lays out its decimal digits
 * as half-width text, and sub 1 is counted as unhandled and pops nothing.
 */
#include <gtest/gtest.h>

#include "vm/syscall_rows.h"

namespace quorel::testing {
namespace {

// The number is laid out exactly as the same digits would be as half-width
// script text: the same Host calls and the same recorded text.
TEST(CFuncValue, LaysOutTheDecimalTextLikeScriptText) {
  struct Case {
    EngineProfile profile;
    VmValue value;
    const char* digits;
  };
  // INT32_MIN is written as -2147483647 - 1 because 2147483648 does not fit an int literal before
  // the minus is applied.
  const Case cases[] = {
      {kGen23, I(-12), "-12"},
      {kGen1, I(0), "0"},
      {kGen23, I(2147483647), "2147483647"},
      {kGen1, I(-2147483647 - 1), "-2147483648"},
      {kGen23, S("42"), "0"},  // a Str pops as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    // A second rig emits the digits directly, and its host calls and text events are what the
    // syscall must reproduce.
    Rig expected(c.profile);
    expected.vm.emit_text(as_bytes(c.digits), false, expected.host);
    ASSERT_FALSE(expected.host.calls.empty());

    Rig r(c.profile);
    run_syscall_row({.name = c.digits,
                     .profile = c.profile,
                     .stack = {I(9), c.value},
                     .category = 0x0B,
                     .subcmd = 0,
                     .calls = expected.host.calls,
                     .stack_after = {I(9)}},
                    r);
    EXPECT_EQ(r.vm.state.text_events, expected.vm.state.text_events);
    const auto events = r.host.calls_of<TextEvent>();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().text, c.digits);
    EXPECT_FALSE(events.front().is_fullwidth);
  }
}

TEST(CFuncValue, UnderflowAndUnknownSubCommands) {
  run_syscall_rows({
      {.name = "0 underflow",
       .profile = kGen23,
       .category = 0x0B,
       .subcmd = 0,
       .underflow = "CFuncValue(0)"},
      {.name = "1 counted",
       .profile = kGen1,
       .stack = {I(3)},
       .category = 0x0B,
       .subcmd = 1,
       .stack_after = {I(3)},
       .unhandled = {{{0x0B, 1}, 1}}},
  });
}

}  // namespace
}  // namespace quorel::testing
