/*
 * Checks how the runtime host finds and loads scripts and data files in the game folder. The tests
 * cover which file name a requested script matches, how misses are recorded as missing assets, how
 * loaded names enter the bounded script history, and how readable lines are pulled from bytecode
 * and handed to translation. Each host test writes its files into a TestGame folder, then creates
 * the host and calls it.
 */
#include <gtest/gtest.h>

#include "runtime/script_lines.h"
#include "runtime_test_support.h"

namespace quorel {
namespace {

using fixtures::MesAssembler;
using testing::script_bytes;
using testing::TestGame;

// One push instruction is enough for the script to load; its contents are never looked at.
Bytes tiny_script() {
  return script_bytes([](MesAssembler& a) { a.push_int(1); });
}

TEST(LoadScript, CandidateNames) {
  struct Case {
    std::string file;       // the only script in the game folder
    std::string requested;
    std::optional<std::string> loaded;  // the name it loads under
  };
  // A request is tried as given or with .mes appended, unless it already ends in .mes or .lib. The
  // match ignores case. The loaded name is the request's own spelling on a direct match, and
  // otherwise the request with .mes added.
  const Case cases[] = {
      {"start.mes", "start", "start.mes"},
      {"start", "start", "start"},
      {"START.MES.mes", "START.MES", std::nullopt},
      {"data.lib.mes", "data.lib", std::nullopt},
      {"data.lib", "data.lib", "data.lib"},
      {"chapter.1", "chapter.1", "chapter.1"},
      {"chapter.1.mes", "chapter.1", "chapter.1.mes"},
      {"x.MES", "x.mes", "x.mes"},
  };
  for (const Case& c : cases) {
    TestGame g;
    g.game.write(c.file, tiny_script());
    auto host = g.host();
    auto script = host->load_script(as_bytes(c.requested));
    ASSERT_EQ(script.ok(), c.loaded.has_value()) << c.file << " / " << c.requested;
    if (c.loaded) {
      EXPECT_EQ(script->name, *c.loaded);
      EXPECT_EQ(host->stats.scripts_loaded, 1u);
    } else {
      // A failed lookup is a script_not_loaded error naming the request, and the load counter
      // stays at 0.
      EXPECT_EQ(script.error(), VmError::script_not_loaded(c.requested));
      EXPECT_EQ(host->stats.scripts_loaded, 0u);
    }
  }
}

TEST(LoadScript, AMissingScriptIsRecordedAndAnUnreadableOneIsAScriptError) {
  TestGame g;
  g.game.write("broken.mes", as_bytes("\x01\x00\x00\x00"));
  auto host = g.host();
  auto missing = host->load_script(as_bytes("nowhere"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "script 'nowhere' is not loaded");
  const auto misses = host->files.assets.missing_assets();
  ASSERT_EQ(misses.size(), 1u);
  // The miss keeps the requested name and is tagged as a script.
  EXPECT_EQ(misses[0], (MissingAsset{"nowhere", ResourceKind::Script}));

  // broken.mes exists but its four bytes do not parse, so this is a Script error rather than a
  // miss, and nothing enters the history.
  auto broken = host->load_script(as_bytes("broken.mes"));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, VmError::Kind::Script);
  EXPECT_TRUE(host->stats.script_history.empty());
}

TEST(ScriptHistory, LibrariesAndRepeatsAreLeftOut) {
  RuntimeStats stats;
  // .lib names are left out, a name equal to the one before it ignoring case is dropped,
  // backslashes become slashes, and a.mes after b.mes is kept because only adjacent repeats go.
  for (std::string_view n : {"a.mes", "A.MES", "liblary.lib", "b.mes", "a.mes", "sub\\c.mes"}) {
    push_script_history(stats, n);
  }
  EXPECT_EQ(stats.script_history, (std::deque<std::string>{"a.mes", "b.mes", "a.mes", "sub/c.mes"}));
  // The history holds at most 128 names: 4 + 130 = 134 kept pushes drop the oldest 6 (the four
  // above, then s0 and s1), leaving s2.mes at the front.
  for (int i = 0; i < 130; ++i) push_script_history(stats, "s" + std::to_string(i) + ".mes");
  EXPECT_EQ(stats.script_history.size(), 128u);
  EXPECT_EQ(stats.script_history.front(), "s2.mes");
}

TEST(ScriptLines, LinesRunUntilAControlInstruction) {
  MesScript script;
  // Traced: the two newlines join Hello and world with one line break, and the syscall closes that
  // line. The digits-only text is dropped for having no letter, and the Shift_JIS text comes out
  // as UTF-8. Ret and Exit each close a line, and the texts after Exit run together into "again
  // tail".
  script.bytecode = MesAssembler()
                        .ascii("Hello")
                        .newline()
                        .newline()
                        .ascii("world")
                        .syscall(1, 2)
                        .ascii("123 !?")  // no letter: not collected
                        .msg_id(4)
                        .text("\x82\xA0")  // Shift_JIS hiragana a
                        .op(OpKind::Ret)
                        .ascii("again")
                        .op(OpKind::Exit)
                        .ascii("again")  // the same line twice in a row is kept once
                        .ascii(" tail")
                        .bytecode();
  EXPECT_EQ(collect_script_lines(script, TextEncoding::ShiftJis),
            (std::vector<std::string>{"Hello\nworld", "\xE3\x81\x82", "again", "again tail"}));
}

TEST(ScriptLines, LoadedScriptsHandTheirLinesToTranslation) {
  TestGame g;
  g.game.write("story.mes", script_bytes([](MesAssembler& a) { a.ascii("Line one").op(OpKind::Ret); }));
  g.game.write("liblary.lib", script_bytes([](MesAssembler& a) { a.ascii("Library").op(OpKind::Ret); }));
  auto host = g.host();
  // Loading a story script fills the translation's lines; the library loaded next leaves them as
  // they were.
  ASSERT_TRUE(host->load_script(as_bytes("story")));
  EXPECT_EQ(host->translation.get().script_lines, std::vector<std::string>{"Line one"});
  ASSERT_TRUE(host->load_script(as_bytes("liblary.lib")));
  EXPECT_EQ(host->translation.get().script_lines, std::vector<std::string>{"Line one"});
}

TEST(ScriptLines, LetterTest) {
  EXPECT_TRUE(has_letter("x"));
  EXPECT_TRUE(has_letter("12\xE3\x81\x82"));         // hiragana
  EXPECT_TRUE(has_letter("\xD0\x96"));               // Cyrillic
  EXPECT_FALSE(has_letter("12 34!?"));
  EXPECT_FALSE(has_letter("\xE3\x80\x8C\xE3\x80\x8D"));  // CJK brackets
  EXPECT_FALSE(has_letter("\xE2\x80\xA6"));          // ellipsis
}

TEST(DataFiles, ReadsAndRecordsMisses) {
  TestGame g;
  g.game.write_text("Data/table.bin", "abc");
  auto host = g.host();
  // Data files are looked up under the game's Data folder ignoring case; a miss returns nullopt
  // and is recorded as a Data asset.
  const auto bytes = host->read_data_file("TABLE.BIN");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "abc");
  EXPECT_EQ(host->read_data_file("none.bin"), std::nullopt);
  const auto misses = host->files.assets.missing_assets();
  ASSERT_EQ(misses.size(), 1u);
  EXPECT_EQ(misses[0], (MissingAsset{"none.bin", ResourceKind::Data}));

  // Data files a script writes go to the save folder.
  ASSERT_TRUE(host->write_data_file("table.bin", as_bytes("xyz")));
  EXPECT_TRUE(std::filesystem::is_regular_file(g.save_path("table.bin")));
}

}  // namespace
}  // namespace quorel
