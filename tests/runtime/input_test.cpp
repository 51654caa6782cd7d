// Pointer and keys: the built-in save and load screens, the game's waits,
// choices, the backlog and the message window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "input_test_support.h"
#include "runtime_test_support.h"
#include "common/format.h"
#include "screen_test_support.h"
#include "support/runtime_test_access.h"
#include "vm/engine_keys.h"

namespace quorel {
namespace {

using fixtures::SceneGame;
using testing::move;
using testing::newest_line;
using testing::press;
using testing::region_centre;
using testing::release;
using testing::two_line_game;
using testing::wheel;

// The digit key for 1..9, 0.
std::int32_t digit_key(int digit) { return digit == 0 ? kKeyDigit0 : kKeyDigit1 + digit - 1; }

// A press followed by a release at the same point with the same button; button 0 is the left
// button.
void tap(Runtime& rt, float x, float y, std::uint8_t button = 0) {
  rt.handle_pointer(press(x, y, button));
  rt.handle_pointer(release(x, y, button));
}

// Refreshes the frame after setting the screen and page, so the screen's hit regions are laid out
// before a test looks them up.
void open_screen(Runtime& rt, SystemScreen screen, std::uint32_t page = 0) {
  rt.host->screens.show_screen(screen);
  RuntimeTestAccess::set_save_page(rt.host->screens, page);
  rt.refresh_frame();
}

// --- pointer position --------------------------------------------------------

TEST(Pointer, PositionsGoToTheNearestPixelAndWheelsKeepThem) {
  struct Case {
    float x, y;
    std::int32_t px, py;
  };
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  // Coordinates round half away from zero: 10.5 gives 11, -10.5 gives -11 and -0.4 gives 0. NaN
  // gives 0, and values beyond the int32 range or infinite saturate to its limits.
  const Case cases[] = {
      {10.4f, 10.5f, 10, 11},
      {-10.5f, -0.4f, -11, 0},
      {kNan, 3e9f, 0, std::numeric_limits<std::int32_t>::max()},
      {-3e9f, std::numeric_limits<float>::infinity(), std::numeric_limits<std::int32_t>::min(),
       std::numeric_limits<std::int32_t>::max()},
  };
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  for (const Case& c : cases) {
    rt.handle_pointer(move(c.x, c.y));
    EXPECT_EQ(rt.host->pointer.pointer_x, c.px) << c.x;
    EXPECT_EQ(rt.host->pointer.pointer_y, c.py) << c.y;
  }
  // A wheel event carries its own coordinates, 300 and 300, but the position stays at 5 and 6.
  rt.handle_pointer(move(5, 6));
  rt.handle_pointer(PointerEvent{300, 300, 1.0f, PointerEvent::Kind::Wheel, 0});
  EXPECT_EQ(rt.host->pointer.pointer_x, 5);
  EXPECT_EQ(rt.host->pointer.pointer_y, 6);
}

// --- the built-in screens ----------------------------------------------------

TEST(Pointer, ScreenButtonsSwitchCloseAndTurnPages) {
  constexpr auto kSave = SystemScreen::Save;
  constexpr auto kLoad = SystemScreen::Load;
  constexpr auto kClosed = SystemScreen::Closed;
  struct Case {
    SystemScreen screen;
    std::uint32_t page;
    std::int32_t region;
    SystemScreen screen_after;
    std::uint32_t page_after;
  };
  // The mode buttons switch between save and load and keep the page, close keeps the page, and the
  // page buttons move by one.
  const Case cases[] = {
      {kSave, 0, kLoadModeRegion, kLoad, 0},   {kLoad, 2, kSaveModeRegion, kSave, 2},
      {kSave, 4, kCloseRegion, kClosed, 4},    {kSave, 4, kPreviousPageRegion, kSave, 3},
      {kLoad, 4, kNextPageRegion, kLoad, 5},
  };
  for (const Case& c : cases) {
    auto g = two_line_game();
    Runtime& rt = *g->rt;
    open_screen(rt, c.screen, c.page);
    // A status is set so each case can see that the button press clears it.
    rt.host->screens.show_status("Saved to Slot 01");
    const auto at = region_centre(rt.host->screens.system_regions, c.region);
    ASSERT_TRUE(at) << c.region;
    // A press alone triggers the button; no release is needed.
    rt.handle_pointer(press(at->first, at->second));
    EXPECT_EQ(rt.host->screens.view().system_screen, c.screen_after) << c.region;
    EXPECT_EQ(rt.host->screens.view().save_page, c.page_after) << c.region;
    EXPECT_FALSE(rt.host->screens.view().system_status) << c.region;
    // The frame was composed while the press was handled, so nothing is left pending.
    EXPECT_EQ(rt.pending_frame_change(), FrameChange::None);  // composed at once
    // A press on a screen button records no pointer key.
    EXPECT_TRUE(rt.host->files.key_states.empty());
  }
}

TEST(Pointer, PageButtonsStopAtTheFirstAndLastPage) {
  // The previous button on page 0 and the next button on the last page.
  for (const auto& [page, region] : {std::pair{0u, kPreviousPageRegion},
                                     std::pair{kSavePages - 1, kNextPageRegion}}) {
    auto g = two_line_game();
    Runtime& rt = *g->rt;
    open_screen(rt, SystemScreen::Save, page);
    rt.host->screens.show_status("Saved to Slot 01");
    // The button is drawn disabled but its region may still be there.
    if (const auto at = region_centre(rt.host->screens.system_regions, region)) {
      tap(rt, at->first, at->second);
    }
    EXPECT_EQ(rt.host->screens.view().save_page, page);
    // The status stays because nothing happened.
    EXPECT_EQ(rt.host->screens.view().system_status, "Saved to Slot 01");
  }
}

TEST(Pointer, SlotsOnTheScreens) {
  struct Case {
    SystemScreen screen;
    std::int32_t slot;
    bool has_flag_file;
    std::string_view status_start;
  };
  const Case cases[] = {
      {SystemScreen::Load, 7, false, "Slot 07 is empty"},
      // The slot exists; the load fails and the screen says why.
      {SystemScreen::Load, 3, true, "Load failed: "},
      {SystemScreen::Save, 2, false, "Saved to Slot 02"},
  };
  for (const Case& c : cases) {
    auto g = two_line_game();
    Runtime& rt = *g->rt;
    // Writes FLAG003 or another three-digit name, so the slot looks used while its content cannot
    // be loaded.
    if (c.has_flag_file) g->save.write_text(format("FLAG{:03}", c.slot), "x");
    open_screen(rt, c.screen);
    const auto at = region_centre(rt.host->screens.system_regions, c.slot);
    ASSERT_TRUE(at) << c.slot;
    tap(rt, at->first, at->second);
    ASSERT_TRUE(rt.host->screens.view().system_status) << c.slot;
    // rfind with a position of 0 tests whether the status starts with the expected text.
    EXPECT_EQ(rt.host->screens.view().system_status->rfind(c.status_start, 0), 0u)
        << *rt.host->screens.view().system_status;
    EXPECT_EQ(rt.host->screens.view().system_screen, c.screen);  // stays open
    // The game's own wait is untouched by slot taps.
    EXPECT_EQ(rt.vm.state.wait_state, WaitState(WaitState::WaitKey{}));
  }
}

TEST(Pointer, OnTheScreensRightClosesAndOtherInputOnlyRepaints) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  open_screen(rt, SystemScreen::Save);
  rt.handle_pointer(move(10, 10));
  rt.refresh_frame();
  // A third-button press and left and right releases leave the screen open and need no repaint
  // beyond what the refresh before them drew.
  for (const PointerEvent& e : {press(10, 10, 2), release(10, 10, 0), release(10, 10, 1)}) {
    rt.handle_pointer(e);
    EXPECT_EQ(rt.host->screens.view().system_screen, SystemScreen::Save);
    EXPECT_EQ(rt.pending_frame_change(), FrameChange::None);
  }
  // None of these records a pointer key while a screen is open.
  EXPECT_TRUE(rt.host->files.key_states.empty());
  // A press where no region lies changes nothing.
  rt.handle_pointer(press(-50, -50));
  EXPECT_EQ(rt.host->screens.view().system_screen, SystemScreen::Save);
  rt.host->screens.show_status("Saved to Slot 01");
  // A right press, button 1, closes the screen and clears its status.
  rt.handle_pointer(press(10, 10, 1));
  EXPECT_EQ(rt.host->screens.view().system_screen, SystemScreen::Closed);
  EXPECT_FALSE(rt.host->screens.view().system_status);
  EXPECT_EQ(rt.vm.state.wait_state, WaitState(WaitState::WaitKey{}));
}

TEST(Pointer, TheWheelTurnsScreenPagesWithinTheirRange) {
  struct Case {
    std::uint32_t page;
    float notches;
    std::uint32_t page_after;
  };
  // A negative wheel moves one page forward and a positive one moves one page back, whatever the
  // size: -2 from page 3 gives only 4. The pages stay within 0 to 9, and 0 notches does nothing.
  const Case cases[] = {{0, -1, 1}, {3, -2, 4}, {9, -1, 9}, {0, 1, 0}, {5, 1, 4}, {5, 0, 5}};
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  for (const Case& c : cases) {
    open_screen(rt, SystemScreen::Load, c.page);
    rt.handle_pointer(wheel(c.notches));
    EXPECT_EQ(rt.host->screens.view().save_page, c.page_after) << c.page << " " << c.notches;
    // A wheel on a save or load screen never opens the backlog.
    EXPECT_FALSE(rt.host->screens.view().backlog_open);
  }
}

// --- in the game ---------------------------------------------------------------

TEST(Pointer, ATapAdvancesTheDialogue) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  tap(rt, 400, 300);
  g->run_until_waiting();
  EXPECT_EQ(newest_line(rt), "Second");
  // The left button is recorded as key 512, and the release leaves it false.
  EXPECT_FALSE(rt.host->files.key_states.at(512));
}

TEST(Pointer, ALeftPressByWaitState) {
  struct Case {
    WaitState before;
    WaitState after;
  };
  const WaitState fixed_timer = WaitState::WaitTimer{500, 0, false, false};
  const WaitState effect = WaitState::WaitEffect{};
  // A left press acknowledges a key wait and a timer whose third field is true; a fixed timer, an
  // effect, a movie, a yield and the map wait stay as they were. Key 512 is recorded in every
  // case.
  const Case cases[] = {
      {WaitState::WaitKey{}, WaitState::Running{}},
      {WaitState::WaitTimer{500, 0, true, false}, WaitState::Running{}},
      {fixed_timer, fixed_timer},
      {effect, effect},
      {WaitState::WaitMovie{}, WaitState::WaitMovie{}},
      {WaitState::Yield{}, WaitState::Yield{}},
      {WaitState::Wait3DMap{}, WaitState::Wait3DMap{}},
  };
  for (const Case& c : cases) {
    auto g = two_line_game();
    Runtime& rt = *g->rt;
    rt.vm.state.wait_state = c.before;
    rt.handle_pointer(press(400, 300));
    EXPECT_EQ(rt.vm.state.wait_state, c.after) << static_cast<int>(c.before.kind());
    EXPECT_TRUE(rt.host->files.key_states.at(512));
  }
}

TEST(Pointer, ALeftPressOnAHiddenWindowOnlyShowsIt) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  rt.host->screens.set_window_hidden(true);
  // The press only shows the window again; the key wait is not acknowledged.
  rt.handle_pointer(press(400, 300));
  EXPECT_FALSE(rt.host->screens.view().window_hidden);
  EXPECT_EQ(rt.vm.state.wait_state, WaitState(WaitState::WaitKey{}));
}

TEST(Pointer, AClickStopsTheVoiceWhenTheGameAsksForIt) {
  // With no extra settings a click stops the voice bus; clickend=0 in the voice section keeps it
  // playing.
  for (const auto& [ini, stops] : {std::pair{"", true}, std::pair{"[voice]\nclickend=0\n", false}}) {
    fixtures::SceneOptions options;
    options.ini_extra = ini;
    auto g = two_line_game(options);
    Runtime& rt = *g->rt;
    testing::play_tone(rt.host->audio.mixer, kMixerBusVoice, false);
    rt.handle_pointer(press(400, 300));
    EXPECT_EQ(rt.host->audio.mixer.is_bus_playing(kMixerBusVoice), !stops) << ini;
  }
}

TEST(Pointer, TheRightButtonClosesTheBacklogOrHidesTheWindowOnlyInAClickWait) {
  struct Case {
    WaitState wait;
    bool backlog;
    bool backlog_after;
    bool hidden_after;
  };
  // The right button works only in a key wait: it closes an open backlog, otherwise it hides the
  // window. In a timer or choice wait it does nothing. The wait never changes, and key 513 is
  // always recorded.
  const Case cases[] = {
      {WaitState::WaitKey{}, true, false, false},
      {WaitState::WaitKey{}, false, false, true},
      {WaitState::WaitTimer{500, 0, true, false}, false, false, false},
      {WaitState::WaitSelect{1, {{1, "A"}}}, false, false, false},
  };
  for (const Case& c : cases) {
    auto g = two_line_game();
    Runtime& rt = *g->rt;
    rt.vm.state.wait_state = c.wait;
    rt.host->screens.set_backlog_open(c.backlog);
    rt.handle_pointer(press(400, 300, 1));
    EXPECT_EQ(rt.host->screens.view().backlog_open, c.backlog_after);
    EXPECT_EQ(rt.host->screens.view().window_hidden, c.hidden_after)
        << static_cast<int>(c.wait.kind());
    EXPECT_EQ(rt.vm.state.wait_state, c.wait);
    EXPECT_TRUE(rt.host->files.key_states.at(513));
  }
}

TEST(Pointer, TheThirdButtonOnlyChangesItsKey) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  // The third button, key 514, changes no wait and no window.
  rt.handle_pointer(press(400, 300, 2));
  EXPECT_EQ(rt.host->files.key_states, (std::map<std::int32_t, bool>{{514, true}}));
  EXPECT_EQ(rt.vm.state.wait_state, WaitState(WaitState::WaitKey{}));
  EXPECT_FALSE(rt.host->screens.view().window_hidden);
  rt.handle_pointer(release(400, 300, 2));
  EXPECT_EQ(rt.host->files.key_states, (std::map<std::int32_t, bool>{{514, false}}));
}

TEST(Pointer, TheWheelOpensAndClosesTheBacklog) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  // A negative notch with the backlog closed does nothing; a positive one opens the backlog,
  // another keeps it open and a negative one closes it. This is the opposite sense to paging on
  // the save and load screens.
  rt.handle_pointer(wheel(-1));
  EXPECT_FALSE(rt.host->screens.view().backlog_open);
  rt.handle_pointer(wheel(2));
  EXPECT_TRUE(rt.host->screens.view().backlog_open);
  rt.handle_pointer(wheel(1));
  EXPECT_TRUE(rt.host->screens.view().backlog_open);
  rt.handle_pointer(wheel(-1));
  EXPECT_FALSE(rt.host->screens.view().backlog_open);
}

TEST(Pointer, MovesRepaintOnlyWhenAButtonLightsOrDarkens) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  rt.handle_pointer(move(10, 10));
  // Off any button a move requests no repaint.
  EXPECT_EQ(rt.pending_frame_change(), FrameChange::None);
  rt.vm.state.wait_state = WaitState::WaitSelect{1, {{1, "A"}, {2, "B"}}};
  // The refresh lays out one region per choice before they are read.
  rt.refresh_frame();
  const PixelBytes dark = rt.frame().pixels;
  const std::uint64_t generation = rt.frame_generation();
  ASSERT_EQ(rt.host->screens.choice_regions.size(), 2u);
  const HitRegion first = rt.host->screens.choice_regions[0];
  const HitRegion second = rt.host->screens.choice_regions[1];
  // The centre of the first choice button.
  const float x = static_cast<float>(first.x + first.width / 2);
  const float y = static_cast<float>(first.y + first.height / 2);

  struct Step {
    float x, y;
    bool repaints;
  };
  // Entering or leaving a button needs the upper part of the frame redrawn; moving within a button
  // or off all buttons needs nothing.
  const Step steps[] = {
      {x, y, true},       // onto the first button
      {x + 1, y, false},  // within it
      {static_cast<float>(second.x + 1), static_cast<float>(second.y + 1), true},  // to the next
      {10, 10, true},     // off every button
      {11, 10, false},    // still off
  };
  for (const Step& step : steps) {
    rt.handle_pointer(move(step.x, step.y));
    EXPECT_EQ(rt.pending_frame_change(), step.repaints ? FrameChange::Upper : FrameChange::None)
        << step.x << "," << step.y;
    // What is drawn again matches a frame composed from scratch.
    rt.refresh_frame();
    // The partial redraw must match a frame composed from scratch for the same wait.
    EXPECT_EQ(rt.frame().pixels, rt.host->compose_frame(rt.vm.state.wait_state).pixels);
  }
  // Back off the buttons: the first picture's bytes, a later generation.
  EXPECT_EQ(rt.frame().pixels, dark);
  EXPECT_GT(rt.frame_generation(), generation);
}

TEST(Pointer, ATapOnAChoiceButtonPicksIt) {
  for (const auto& [id, line] : {std::pair{1, "Went left"}, std::pair{2, "Went right"}}) {
    auto g = testing::choice_game();
    Runtime& rt = *g->rt;
    ASSERT_FALSE(rt.host->screens.choice_regions.empty());
    // Beside every button nothing is picked.
    tap(rt, 1, 1);
    ASSERT_TRUE(rt.vm.state.wait_state.is<WaitState::WaitSelect>());
    // Choice regions use the choice id as their region id.
    const auto at = region_centre(rt.host->screens.choice_regions, id);
    ASSERT_TRUE(at);
    tap(rt, at->first, at->second);
    g->run_until_waiting();
    EXPECT_EQ(newest_line(rt), line);
  }
}

TEST(Pointer, TitleMenuEntriesAndTitleAreas) {
  // The built-in title menu: New Game starts, Load opens the load screen.
  {
    auto g = testing::title_game();
    Runtime& rt = *g->rt;
    // The region with the title's load id stands for the Load entry of the title menu.
    const auto load = region_centre(rt.host->screens.choice_regions, kTitleLoadChoice);
    ASSERT_TRUE(load);
    tap(rt, load->first, load->second);
    EXPECT_EQ(rt.host->screens.view().system_screen, SystemScreen::Load);
    EXPECT_TRUE(rt.vm.state.wait_state.is<WaitState::WaitSelect>());
    // Escape closes the load screen while the title menu is still waiting.
    rt.handle_key(kKeyEscape, true);
    const auto& select = std::get<WaitState::WaitSelect>(rt.vm.state.wait_state.value);
    // The first choice is New Game.
    const auto start =
        region_centre(rt.host->screens.choice_regions, select.choices.front().choice_id);
    ASSERT_TRUE(start);
    tap(rt, start->first, start->second);
    g->run_until_waiting();
    EXPECT_EQ(newest_line(rt), "Started");
  }
  // A title area stands for the choice at its position; one past the
  // choices picks nothing.
  struct Case {
    std::uint32_t position;
    bool opens_load_screen;
    bool picks;
  };
  // Position 1 is the Load entry and opens the load screen, position 0 picks New Game, and
  // position 2 lies past the two entries and does nothing.
  for (const Case c : {Case{1, true, false}, Case{0, false, true}, Case{2, false, false}}) {
    auto g = testing::title_game();
    Runtime& rt = *g->rt;
    HitRegion area;
    area.x = 0;
    area.y = 0;
    area.width = 20;
    area.height = 20;
    // A title area's id is the area base plus the position of its choice.
    area.id = kAreaRegionIdBase + c.position;
    area.priority = 1000;
    area.visible = true;
    // The single area replaces every other region, so the press at 5, 5 can only hit it.
    rt.host->screens.choice_regions = {area};
    rt.handle_pointer(press(5, 5));
    EXPECT_EQ(rt.host->screens.view().system_screen == SystemScreen::Load, c.opens_load_screen)
        << c.position;
    EXPECT_EQ(rt.vm.state.wait_state.running(), c.picks) << c.position;
  }
}

// --- keys --------------------------------------------------------------------

TEST(Keys, EveryKeyIsRecordedAndReleasesDoNothingElse) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  // A release is recorded as false and acknowledges nothing.
  rt.handle_key(kKeyEnter, false);
  EXPECT_EQ(rt.vm.state.wait_state, WaitState(WaitState::WaitKey{}));
  // Unknown and negative key codes are recorded as well.
  rt.handle_key(99, true);
  rt.handle_key(-5, true);
  EXPECT_EQ(rt.host->files.key_states,
            (std::map<std::int32_t, bool>{{-5, true}, {kKeyEnter, false}, {99, true}}));
  EXPECT_EQ(rt.vm.state.wait_state, WaitState(WaitState::WaitKey{}));
}

TEST(Keys, InTheGame) {
  struct Case {
    std::int32_t key;
    bool hidden;
    bool backlog;
    bool hidden_after;
    bool backlog_after;
    bool acknowledged;
  };
  // Enter, 156 and Decide acknowledge. Decide on a hidden window only shows it. Escape closes an
  // open backlog, and Cancel otherwise hides the window. Space with the backlog open hides the
  // window and keeps the backlog, and it shows a hidden window. Tab does nothing.
  const Case cases[] = {
      {kKeyEnter, false, false, false, false, true},
      {156, false, false, false, false, true},
      {kKeyDecide, false, false, false, false, true},
      {kKeyDecide, true, false, false, false, false},  // only shows the window
      {kKeyEscape, false, true, false, false, false},  // closes the backlog
      {kKeyCancel, false, false, true, false, false},  // else hides the window
      {kKeyCancel, true, false, false, false, false},
      {kKeySpace, false, true, true, true, false},
      {kKeySpace, true, false, false, false, false},
      {kKeyTab, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    auto g = two_line_game();
    Runtime& rt = *g->rt;
    rt.host->screens.set_window_hidden(c.hidden);
    rt.host->screens.set_backlog_open(c.backlog);
    rt.handle_key(c.key, true);
    EXPECT_EQ(rt.host->screens.view().window_hidden, c.hidden_after) << c.key;
    EXPECT_EQ(rt.host->screens.view().backlog_open, c.backlog_after) << c.key;
    EXPECT_EQ(rt.vm.state.wait_state.running(), c.acknowledged) << c.key;
  }
}

TEST(Keys, EnterInTheTitleMenuStartsANewGame) {
  auto g = testing::title_game();
  Runtime& rt = *g->rt;
  // Enter picks the first title entry, New Game.
  rt.handle_key(kKeyEnter, true);
  g->run_until_waiting();
  EXPECT_EQ(newest_line(rt), "Started");
}

TEST(Keys, EnterInAnotherMenuDoesNotPick) {
  auto g = testing::choice_game();
  Runtime& rt = *g->rt;
  // Outside the title menu Enter leaves the choice open.
  rt.handle_key(kKeyEnter, true);
  EXPECT_TRUE(rt.vm.state.wait_state.is<WaitState::WaitSelect>());
}

TEST(Keys, OnTheScreens) {
  struct Case {
    SystemScreen screen;
    std::uint32_t page;
    std::int32_t key;
    SystemScreen screen_after;
    std::uint32_t page_after;
    bool status_cleared;
  };
  constexpr auto kSave = SystemScreen::Save;
  constexpr auto kLoad = SystemScreen::Load;
  constexpr auto kClosed = SystemScreen::Closed;
  // Escape and Cancel close, Tab switches between save and load, and Left and Right move one page
  // within 0 to 9. A key that changes nothing, including Left on page 0 and Right on page 9, keeps
  // the status; Enter and Space change nothing.
  const Case cases[] = {
      {kSave, 0, kKeyEscape, kClosed, 0, true}, {kLoad, 0, kKeyCancel, kClosed, 0, true},
      {kSave, 1, kKeyTab, kLoad, 1, true},      {kLoad, 1, kKeyTab, kSave, 1, true},
      {kSave, 1, kKeyLeft, kSave, 0, true},     {kSave, 0, kKeyLeft, kSave, 0, false},
      {kSave, 8, kKeyRight, kSave, 9, true},    {kSave, 9, kKeyRight, kSave, 9, false},
      {kSave, 3, kKeyEnter, kSave, 3, false},   {kLoad, 3, kKeySpace, kLoad, 3, false},
  };
  for (const Case& c : cases) {
    auto g = two_line_game();
    Runtime& rt = *g->rt;
    open_screen(rt, c.screen, c.page);
    rt.host->screens.show_status("Saved to Slot 01");
    rt.handle_key(c.key, true);
    EXPECT_EQ(rt.host->screens.view().system_screen, c.screen_after) << c.key;
    EXPECT_EQ(rt.host->screens.view().save_page, c.page_after) << c.key;
    EXPECT_EQ(!rt.host->screens.view().system_status, c.status_cleared) << c.key;
    // Keys on a screen never touch the game's wait.
    EXPECT_EQ(rt.vm.state.wait_state, WaitState(WaitState::WaitKey{})) << c.key;
  }
}

TEST(Keys, DigitsAddressTheSlotsOfThePage) {
  struct Case {
    std::uint32_t page;
    int digit;
    std::string status;
  };
  // The slot is the page times 10 plus the digit, with 0 counting as 10: page 0 and 7 give 7, and
  // page 3 and 0 give 40. Page 12 gives 91 and 100, as page 9 would.
  const Case cases[] = {
      {0, 7, "Slot 07 is empty"},
      {0, 1, "Slot 01 is empty"},
      {3, 0, "Slot 40 is empty"},
      {12, 1, "Slot 91 is empty"},
      {12, 0, "Slot 100 is empty"},
  };
  for (const Case& c : cases) {
    auto g = two_line_game();
    Runtime& rt = *g->rt;
    open_screen(rt, SystemScreen::Load, c.page);
    rt.handle_key(digit_key(c.digit), true);
    EXPECT_EQ(rt.host->screens.view().system_status, c.status) << c.page << " " << c.digit;
  }
}

TEST(Keys, AFailedSaveOrLoadByDigitShowsNothing) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  // Slot 4 looks used but cannot be loaded; unlike a tap, a digit that fails shows no status and
  // keeps the screen open.
  g->save.write_text("FLAG004", "x");
  open_screen(rt, SystemScreen::Load);
  rt.handle_key(digit_key(4), true);
  EXPECT_FALSE(rt.host->screens.view().system_status);
  EXPECT_EQ(rt.host->screens.view().system_screen, SystemScreen::Load);
  // A full disk fails the save.
  struct FullDiskIo final : SaveIo {
    int write_all(int, const std::uint8_t*, std::size_t) override { return ENOSPC; }
  };
  rt.host->set_save_io(std::make_shared<FullDiskIo>());
  open_screen(rt, SystemScreen::Save);
  rt.handle_key(digit_key(4), true);
  EXPECT_FALSE(rt.host->screens.view().system_status);
  EXPECT_EQ(rt.host->screens.view().system_screen, SystemScreen::Save);
  // Back on the system io, the same digit on the save screen, still open, now saves.
  rt.host->set_save_io(system_save_io());
  rt.handle_key(digit_key(4), true);
  EXPECT_EQ(rt.host->screens.view().system_status, "Saved to Slot 04");
}

TEST(Keys, OnTheMapCancelTogglesTheWindowAndMovesNeverAcknowledge) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  rt.vm.state.wait_state = WaitState::Wait3DMap{};
  // On the map Cancel hides the window.
  rt.handle_key(kKeyCancel, true);
  EXPECT_TRUE(rt.host->screens.view().window_hidden);
  rt.host->screens.set_backlog_open(true);
  // Escape closes the backlog but leaves the window hidden.
  rt.handle_key(kKeyEscape, true);
  EXPECT_FALSE(rt.host->screens.view().backlog_open);
  EXPECT_TRUE(rt.host->screens.view().window_hidden);
  // None of these keys acknowledges the map wait or shows the window again.
  for (const std::int32_t key : {17, kKeyEnter, kKeySpace, 156, 200, kKeyDecide, 30, kKeyLeft, 32, kKeyRight, 31, 208}) {
    rt.handle_key(key, true);
    EXPECT_EQ(rt.vm.state.wait_state, WaitState(WaitState::Wait3DMap{})) << key;
    EXPECT_TRUE(rt.host->screens.view().window_hidden) << key;
  }
}

}  // namespace
}  // namespace quorel
