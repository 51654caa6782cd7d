/*
 * Checks how runtime errors read and how the host prepares log text. Each error variant's message
 * starts with the name of its component. redact_paths swaps the save and game roots for <save> and
 * <game> and cuts long text without splitting a UTF-8 character. log stores the redacted line,
 * keeps only the newest 128 in the stats while counting every one, and also passes each line to a
 * sink when one is attached.
 */
#include <gtest/gtest.h>

#include "runtime_test_support.h"

namespace quorel {
namespace {

using testing::CollectingSink;
using testing::TestGame;

TEST(RuntimeError, EachVariantShowsItsComponent) {
  struct Case {
    RuntimeError error;
    std::string text;
  };
  // The format and script cases build their expected text from the same message() call, so for
  // those two only the prefix is checked.
  const Case cases[] = {
      {OsError::from_errno(2), "I/O error: No such file or directory (os error 2)"},
      {ArchiveError::not_found("a.arc"), "archive error: entry not found: a.arc"},
      {FormatError::invalid_format("bad"), "format error: " + FormatError::invalid_format("bad").message()},
      {ScriptError::unexpected_eof(4), "script error: " + ScriptError::unexpected_eof(4).message()},
      {VmError::script_not_loaded("x.mes"), "VM error: script 'x.mes' is not loaded"},
      {RenderError::font_load("no face"), "render error: font load error: no face"},
      {AudioError::decode("short"), "audio error: audio decode error: short"},
      {RuntimeError::runtime("save slot 3 not found"), "runtime error: save slot 3 not found"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

TEST(RuntimeLog, SaveRootIsRedactedBeforeTheGameRootThatHoldsIt) {
  TestGame g;
  auto host = g.host();
  // The save root lies inside the game root; the expected output shows the longer save prefix is
  // replaced first, otherwise the save path would read <game>/save/FLAG001.
  host->files.save_root = g.game.root() / "save";
  const std::string game = g.game.root().string();
  EXPECT_EQ(host->redact_paths("open " + game + "/save/FLAG001 from " + game + "/mes.arc"),
            "open <save>/FLAG001 from <game>/mes.arc");
}

TEST(RuntimeLog, EmptyRootsReplaceNothing) {
  // A host built with empty game and save roots must leave text unchanged.
  auto host = std::make_unique<RuntimeHost>(AssetFs(""), "", GameSettings::from_ini({}), 8, 8,
                                            44100, std::nullopt);
  EXPECT_EQ(host->redact_paths("/tmp/a and /tmp/b"), "/tmp/a and /tmp/b");
}

TEST(RuntimeLog, LongMessagesAreCutAtACharacterBoundary) {
  TestGame g;
  auto host = g.host();
  // Three-byte characters after ASCII fillers of 0, 1 and 2 bytes put the
  // 512th byte at each position inside a character.
  for (std::size_t filler = 0; filler < 3; ++filler) {
    // With 0, 1 or 2 filler bytes, the three-byte characters start at offsets 0, 1 or 2, so the
    // 512-byte limit falls after the second byte, before the first byte, or on a boundary.
    std::string msg(filler, 'a');
    while (msg.size() < 600) msg += "\xE3\x81\x82";
    const std::string cut = host->redact_paths(msg);
    EXPECT_LE(cut.size(), 512u);
    // Tracing the three fillers gives cuts of 510, 511 and 512 bytes: the first drops a character
    // that would be split at byte 512, the second stops before a character starting at byte 511.
    EXPECT_GE(cut.size(), 510u);
    EXPECT_EQ(msg.compare(0, cut.size(), cut), 0);
    // A byte of the form 10xxxxxx continues a character, so the first byte left out must not have
    // that form if the cut ended on a boundary.
    EXPECT_NE(static_cast<unsigned char>(msg[cut.size()]) & 0xC0, 0x80) << filler;
  }
}

TEST(RuntimeLog, KeepsTheNewest128AndCountsAll) {
  TestGame g;
  auto host = g.host();
  auto sink = std::make_shared<CollectingSink>();
  host->log_sink = sink;
  // Each line carries the save root, so what is stored shows that redaction happens before
  // storage.
  for (int i = 1; i <= 130; ++i) host->log("line " + std::to_string(i) + " in " + g.save.root().string());
  ASSERT_EQ(host->stats.warnings.size(), 128u);
  EXPECT_EQ(host->stats.warnings.front(), "line 3 in <save>");
  EXPECT_EQ(host->stats.warnings.back(), "line 130 in <save>");
  EXPECT_EQ(host->stats.total_warnings, 130u);
  ASSERT_EQ(sink->lines.size(), 130u);
  // The sink gets all 130 lines, not just the kept ones, each already redacted and paired with the
  // value 1.
  EXPECT_EQ(sink->lines.back(), std::make_pair(1, std::string("line 130 in <save>")));
}

TEST(RuntimeLog, WithoutASinkLinesOnlyReachTheMessageLog) {
  TestGame g;
  auto host = g.host();
  host->log("hello");
  // Without a sink the line still lands in the stats history.
  EXPECT_EQ(host->stats.warnings, std::deque<std::string>{"hello"});
}

}  // namespace
}  // namespace quorel
