/*
 * Checks the runtime host's answers to script requests: INI reads and script overrides, key-state
 * queries with group codes, the fixed clock, system calls and the waits they return, the packed
 * pointer position, clamped moves and the choice of cursor images. host_with_ini replaces the
 * host's parsed settings after it is built, so each test reads exactly the INI text it supplies.
 * Most tests drive the host directly and read its public state. RuntimeTestAccess reaches the
 * cursor frame index and timer, which have no setter.
 */
#include <gtest/gtest.h>

#include "runtime_test_support.h"
#include "vm/engine_keys.h"
#include "support/runtime_test_access.h"

namespace quorel {
namespace {

using testing::TestGame;

VmValue str(std::string_view s) { return VmValue::of_str(s); }
VmValue num(std::int32_t v) { return VmValue::of_int(v); }

std::unique_ptr<RuntimeHost> host_with_ini(TestGame& g, std::string_view ini) {
  auto host = g.host();
  // Settings are swapped in after the host exists, so only the calls made from here on see this
  // text.
  host->files.settings = GameSettings::from_ini(IniDocument::parse(ini));
  return host;
}

TEST(IniGet, ValuesFromTheSettingsIni) {
  TestGame g;
  auto host = host_with_ini(g,
                            "[Sound]\nBGM= 42 \nneg=-0\nmixed=4x\nplus=+\nname=\xE3\x81\x82\n"
                            "big=2147483648\n");
  struct Case {
    std::string key;
    VmValue fallback;
    VmValue answer;
  };
  // Sections and keys match ignoring case, and values are trimmed. A number default turns a value
  // that parses as a 32-bit integer into a number; 2147483648 is one past the largest and stays
  // text. A text default always answers text, and a missing key answers the default.
  const Case cases[] = {
      {"BGM", num(7), num(42)},
      {"bgm", str("d"), str("42")},  // a text default answers the text
      {"neg", num(7), num(0)},
      {"mixed", num(7), str("4x")},
      {"plus", num(7), str("+")},
      {"big", num(7), str("2147483648")},
      {"name", num(7), str("\x82\xA0")},  // Shift_JIS bytes of the value
      {"missing", num(7), num(7)},
      {"missing", str("dflt"), str("dflt")},
  };
  for (const Case& c : cases) EXPECT_EQ(host->ini_get("sound", c.key, c.fallback), c.answer) << c.key;
}

TEST(IniGet, ScriptWritesWinInAnyCase) {
  TestGame g;
  auto host = host_with_ini(g, "[Sound]\nBGM=42\n");
  // Script writes are keyed ignoring case: the second write replaces the first, so one override is
  // kept, and it answers ahead of the INI value.
  host->ini_set("Sound", "BGM", str("loud"));
  EXPECT_EQ(host->ini_get("SOUND", "bgm", num(0)), str("loud"));
  EXPECT_EQ(host->ini_get("sound", "Bgm", num(0)), str("loud"));
  host->ini_set("SOUND", "bgm", num(3));
  EXPECT_EQ(host->ini_get("Sound", "BGM", str("")), num(3));
  EXPECT_EQ(host->files.settings_override_count(), 1u);
}

TEST(IniGet, TheXmlSectionAnswersThreeFixedKeys) {
  TestGame g;
  // The three fixed keys answer 800, 600 and 0 whatever the INI holds, after trimming and ignoring
  // case; any other key in this section answers the default even when the INI has it.
  auto host = host_with_ini(g, "[xml]\n/screen/original/width=5\nother=9\n");
  EXPECT_EQ(host->ini_get("XML", "/Screen/Original/Width", num(-1)), num(800));
  EXPECT_EQ(host->ini_get("xml", " /screen/original/height ", num(-1)), num(600));
  EXPECT_EQ(host->ini_get("xml", "/config/sceneskip", num(-1)), num(0));
  EXPECT_EQ(host->ini_get("xml", "/other", num(-1)), num(-1));
  EXPECT_EQ(host->ini_get("xml", "other", str("d")), str("d"));
}

TEST(KeyState, VirtualCodesStandForTheirGroups) {
  TestGame g;
  auto host = g.host();
  struct Case {
    std::int32_t held;
    std::int32_t asked;
    bool answer;
  };
  // Each asked code from 256 to 259 counts as held when any code of its group is held, and a held
  // 513 does not satisfy 256. A plain code such as 30 matches only itself, and 260 belongs to no
  // group.
  const Case cases[] = {
      {512, 256, true}, {28, 256, true},   {156, 256, true}, {513, 257, true},
      {1, 257, true},   {211, 257, true},  {42, 258, true},  {54, 258, true},
      {29, 259, true},  {157, 259, true},  {513, 256, false}, {512, 257, false},
      {30, 30, true},   {30, 31, false},   {28, 260, false},
  };
  for (const Case& c : cases) {
    host->files.key_states = {{c.held, true}};
    EXPECT_EQ(host->key_state(c.asked), c.answer) << c.held << " -> " << c.asked;
  }
  // Entries marked false count as not held, both for a group member and for the asked code itself.
  host->files.key_states = {{512, false}, {kKeyDecide, false}};
  EXPECT_FALSE(host->key_state(kKeyDecide));
}

TEST(SystemCalls, FixedClockAndRedraw) {
  TestGame g;
  auto host = g.host();
  // The clock is fixed, so anything a script derives from the time repeats from run to run.
  EXPECT_EQ(host->local_time(), (LocalTime{2025, 1, 1, 12, 0, 0}));
  // Drawing unchanged state gives the same bytes: a redraw request needs no mark.
  Surface before;
  host->compose_frame_into(before, WaitState{});
  host->request_redraw();
  EXPECT_EQ(host->frame_change(WaitState{}), FrameChange::None);
  EXPECT_EQ(host->compose_frame(WaitState{}).pixels, before.pixels);
}

TEST(SystemCalls, TitleMenuOffersNewGameAndLoad) {
  TestGame g;
  auto host = g.host();
  Surface composed;
  host->compose_frame_into(composed, WaitState{});
  // The number passed in becomes the New Game value, while Load is -1001 and the selection waits
  // under -100.
  const auto wait = host->title_menu(7);
  ASSERT_TRUE(wait);
  EXPECT_EQ(*wait, WaitState(WaitState::WaitSelect{-100, {{7, "New Game"}, {-1001, "Load"}}}));
  EXPECT_EQ(host->frame_change(*wait), FrameChange::Upper);
  EXPECT_EQ(host->stats.title_calls, 1u);
  // The counter continues from the calls already counted and stops at UINT64_MAX instead of
  // wrapping to 0.
  EXPECT_EQ(host->bump_title_counter(), 2u);
  host->stats.title_calls = UINT64_MAX;
  EXPECT_EQ(host->bump_title_counter(), UINT64_MAX);
}

TEST(SystemCalls, PassThroughTable) {
  TestGame g;
  auto host = host_with_ini(g, "[config]\nmovie=0\n");
  const std::vector<MenuChoiceInfo> choices = {{4, "Left"}, {5, "Right"}};
  using R = HostSyscallResult;
  // Handled without a value is a different answer from handled with 0; subcodes in the third list,
  // and -1, come back Unhandled for the caller to deal with.
  const R nothing{R::Handled{}};
  const R zero{R::Handled{num(0)}};
  for (std::int32_t sub : {0, 1, 13, 33, 38, 40}) EXPECT_EQ(host->exec_syscall(sub, {}, 3, {}), zero) << sub;
  for (std::int32_t sub : {3, 4, 10, 12, 14, 15, 17, 20, 25, 27, 31, 34, 36, 39, 214}) {
    EXPECT_EQ(host->exec_syscall(sub, {num(1)}, 3, choices), nothing) << sub;
  }
  for (std::int32_t sub : {5, 9, 32, 37, 41, 213, 215, -1}) {
    EXPECT_EQ(host->exec_syscall(sub, {}, 3, {}), R{R::Unhandled{}}) << sub;
  }
  EXPECT_EQ(host->exec_syscall(26, {}, 3, {}), zero);  // movies switched off
  EXPECT_EQ(host->stats.choices_shown, 0u);

  EXPECT_EQ(host->exec_syscall(11, {}, 3, {}), zero);  // no choices: no wait
  // With choices given, subcode 19 waits for a selection under the number passed as third argument
  // and counts one choice shown.
  EXPECT_EQ(host->exec_syscall(19, {}, 3, choices), (R{R::Wait{WaitState::WaitSelect{3, choices}}}));
  EXPECT_EQ(host->stats.choices_shown, 1u);
  // Subcode 18 offers the title menu with 0 as the New Game value.
  EXPECT_EQ(host->exec_syscall(18, {}, 3, {}),
            (R{R::Wait{WaitState::WaitSelect{-100, {{0, "New Game"}, {-1001, "Load"}}}}}));

  std::vector<VmValue> stack = {num(1)};
  EXPECT_EQ(host->fallback_syscall(9, 9, stack), R{R::Unhandled{}});
}

TEST(SystemCalls, MoviesOnByDefaultShakeAndLoadScreen) {
  TestGame g;
  auto host = g.host();
  using R = HostSyscallResult;
  // Without [config] movie=0, subcode 26 answers 1.
  EXPECT_EQ(host->exec_syscall(26, {}, 0, {}), (R{R::Handled{num(1)}}));
  Surface composed;
  host->compose_frame_into(composed, WaitState{});
  // Subcode 2 starts a shake with fixed values, and the running shake marks the upper frame as
  // changed.
  EXPECT_EQ(host->exec_syscall(2, {}, 0, {}), R{R::Handled{}});
  ASSERT_TRUE(host->scene.shake.get());
  EXPECT_EQ(*host->scene.shake.get(), (ShakeState{6, 4, 33, 300, 0, 6, 4, true}));
  EXPECT_EQ(host->frame_change(WaitState{}), FrameChange::Upper);
  EXPECT_EQ(host->exec_syscall(16, {}, 0, {}), R{R::Handled{}});
  // Subcode 16 leaves Load as the pending system screen.
  EXPECT_EQ(host->screens.pending_screen(), SystemScreen::Load);
}

TEST(Pointer, PositionIsPackedAndMovesAreClamped) {
  TestGame g;
  auto host = g.host();
  // y is packed in the upper half and x in the lower: 300 * 65536 + 400 is y 300 and x 400, the
  // middle of 800 by 600.
  EXPECT_EQ(host->mouse_position(), 300 * 65536 + 400);  // starts in the middle
  host->pointer.pointer_x = -40000;
  host->pointer.pointer_y = 70000;
  EXPECT_EQ(host->mouse_position(), 32767 * 65536 + 32768);
  host->pointer.pointer_x = 5;
  host->pointer.pointer_y = -2;
  // A negative y packs below zero, as -2 * 65536 + 5 shows.
  EXPECT_EQ(host->mouse_position(), -2 * 65536 + 5);

  // Moves are clamped to the screen: -5 becomes 0 and 99999 becomes 599, one less than the height
  // 600; the move counts as one warp.
  host->mouse_command({MouseCommand::MoveTo{-5, 99999}});
  EXPECT_EQ(std::make_pair(host->pointer.pointer_x, host->pointer.pointer_y),
            std::make_pair(0, 599));
  EXPECT_EQ(host->pointer.pointer_warp_count(), 1u);
  host->mouse_command({MouseCommand::Hide{}});
  EXPECT_FALSE(host->pointer.cursor_shown);
  host->mouse_command({MouseCommand::Nop{}});
  // Nop leaves cursor visibility as it was.
  EXPECT_FALSE(host->pointer.cursor_shown);
  host->mouse_command({MouseCommand::Show{}});
  EXPECT_TRUE(host->pointer.cursor_shown);
}

// Builds one-pixel frames whose first byte is the shade and second byte the frame index, so frames
// from different sets compare unequal; multi-frame sets get 50 ms per frame, single-frame sets 0.
CursorSet cursor_set(std::optional<std::uint32_t> id, std::size_t frames, std::uint8_t shade) {
  CursorSet s;
  s.id = id;
  for (std::size_t i = 0; i < frames; ++i) {
    CursorImage img;
    img.width = img.height = 1;
    img.pixels = {shade, static_cast<std::uint8_t>(i), 0, 255};
    img.delay_ms = frames > 1 ? 50 : 0;
    s.frames.push_back(img);
  }
  return s;
}

TEST(Cursor, ScriptChoiceByNumberThenPosition) {
  TestGame g;
  auto host = g.host();
  host->pointer.cursor_sets = {cursor_set(7, 1, 1), cursor_set(9, 1, 2)};
  struct Case {
    std::int32_t number;
    std::size_t set;
  };
  // A number first matches a set's id; otherwise 2 picks the second set and 1 the first, while 3,
  // 0 and -4 fall back to the first. The number is stored as the script's choice in every case.
  const Case cases[] = {{9, 1}, {7, 0}, {2, 1}, {3, 0}, {0, 0}, {-4, 0}, {1, 0}};
  for (const Case& c : cases) {
    host->select_cursor(c.number);
    EXPECT_EQ(host->pointer.installed_cursor(), host->pointer.cursor_sets[c.set].frames) << c.number;
    EXPECT_EQ(host->pointer.script_cursor, c.number);
  }
}

TEST(Cursor, OverridePrefersAnimatedSets) {
  TestGame g;
  auto host = g.host();
  const auto sets = std::vector<CursorSet>{cursor_set(5, 1, 1), cursor_set(6, 3, 2),
                                           cursor_set(5, 2, 3), cursor_set(std::nullopt, 1, 4),
                                           cursor_set(std::nullopt, 1, 5), cursor_set(std::nullopt, 1, 6)};
  struct Case {
    std::vector<std::size_t> present;  // which of `sets`, in order
    std::int32_t number;
    std::size_t expected;  // index into `sets`
  };
  // The rows follow the order of preference: animated with the number as id, then any animated
  // set, then static with the number as id, then position, then the script's choice.
  const Case cases[] = {
      {{0, 1, 2, 3, 4, 5}, 5, 2},  // animated and numbered 5
      {{0, 1, 3, 4, 5}, 5, 1},     // any animated one
      {{0, 3, 4, 5}, 5, 0},        // static, numbered 5
      {{3, 4, 5, 0}, 2, 5},        // the set at position 2
      {{3, 4}, 9, 3},              // the script's choice (the first set)
  };
  for (const Case& c : cases) {
    host->pointer.cursor_sets.clear();
    for (std::size_t i : c.present) host->pointer.cursor_sets.push_back(sets[i]);
    host->override_cursor(c.number);
    EXPECT_EQ(host->pointer.installed_cursor(), sets[c.expected].frames) << c.number;
  }
  // While an override holds, the script's choice is only remembered.
  host->pointer.cursor_sets = {cursor_set(1, 1, 1), cursor_set(2, 1, 2)};
  // With override 2 active, the script's selection of 1 changes nothing shown; override -1 ends
  // the override and installs the remembered choice.
  host->override_cursor(2);
  host->select_cursor(1);
  EXPECT_EQ(host->pointer.installed_cursor(), host->pointer.cursor_sets[1].frames);
  host->override_cursor(-1);
  EXPECT_EQ(host->pointer.installed_cursor(), host->pointer.cursor_sets[0].frames);
}

TEST(Cursor, OnlyAChangeOfImagesMovesTheSerial) {
  TestGame g;
  auto host = g.host();
  host->pointer.cursor_sets = {cursor_set(1, 2, 1), cursor_set(2, 1, 2)};
  host->pointer.install_cursor(std::nullopt);
  const std::uint64_t serial = host->pointer.cursor_image_serial();
  RuntimeTestAccess::set_cursor_frame(host->pointer, 1, 30);
  // Selecting 1 installs different images, so the serial rises by one, and the frame index and
  // timer set above go back to 0.
  host->select_cursor(1);
  EXPECT_EQ(host->pointer.cursor_image_serial(), serial + 1);
  EXPECT_EQ(host->pointer.cursor_frame_index(), 0u);
  EXPECT_EQ(host->pointer.cursor_frame_timer(), 0u);
  RuntimeTestAccess::set_cursor_frame(host->pointer, 1, host->pointer.cursor_frame_timer());
  host->select_cursor(1);  // the same images: nothing changes
  EXPECT_EQ(host->pointer.cursor_image_serial(), serial + 1);
  EXPECT_EQ(host->pointer.cursor_frame_index(), 1u);
  host->pointer.cursor_sets.clear();
  // With no sets, selecting leaves no cursor installed, and that too counts as a change of images.
  host->select_cursor(1);
  EXPECT_EQ(host->pointer.installed_cursor(), std::nullopt);
  EXPECT_EQ(host->pointer.cursor_image_serial(), serial + 2);
}

}  // namespace
}  // namespace quorel
