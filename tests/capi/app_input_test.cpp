// The app's input as the runtime gets it: key and button tables, canvas
// points, the wheel accumulator, gamepad axes, choices by number, touches
// and typed text.
#include "capi/app_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "capi/engine_commands.h"
#include "fixtures/sample_game/sample_game.h"
#include "vm/engine_keys.h"
#include "plugin_test_support.h"

namespace quorel {
namespace {

using testing::booted_handle;
using testing::PluginGame;

// One NaN and one infinity, used to check non-finite input.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Fields are passed in QpInputEvent's order: kind, a, b, x, y, value.
QpInputEvent event(std::uint32_t kind, std::int32_t a = 0, std::int32_t b = 0, float x = 0,
                   float y = 0, float value = 0) {
  return QpInputEvent{kind, a, b, x, y, value};
}

void send(const testing::Handle& h, const QpInputEvent& e) { plugin_input_event(h.get(), &e); }

// A key counts as held only when it is present with true; absent keys count as released.
bool key_held(const testing::Handle& h, std::int32_t key) {
  const auto& keys = h.runtime().host->files.key_states;
  const auto it = keys.find(key);
  return it != keys.end() && it->second;
}

bool waits_for_click(const testing::Handle& h) {
  return h.runtime().vm.state.wait_state.is<WaitState::WaitKey>();
}

// The sample game on its first line: the click wait after "Hello".
std::unique_ptr<testing::Handle> at_first_line(const PluginGame& game) {
  auto h = booted_handle(game);
  // At most 60 ticks of 1/60 s each, which is one second of game time.
  for (int i = 0; i < 60 && !waits_for_click(*h); ++i) plugin_tick(h->get(), 1.0 / 60);
  EXPECT_TRUE(waits_for_click(*h));
  return h;
}

// Usages 4..29 map to 65..90, 30..38 to 49..57, and 39 to 48. Usages 88..98 reach the same codes
// as 40 and the digit usages, and pairs such as 224 and 228 share one code. 3, 45, 83, 99, 227 and
// -1 have no code.
TEST(AppInput, UsbUsagesAsVirtualKeys) {
  const std::pair<std::int32_t, std::optional<std::int32_t>> cases[] = {
      {4, 65},    {26, 87},   {29, 90},   {30, 49},   {38, 57},   {39, 48},   {40, 13},
      {41, 27},   {42, 8},    {43, 9},    {44, 32},   {58, 112},  {69, 123},  {74, 36},
      {75, 33},   {76, 46},   {77, 35},   {78, 34},   {79, 39},   {80, 37},   {81, 40},
      {82, 38},   {88, 13},   {89, 49},   {97, 57},   {98, 48},   {224, 17},  {228, 17},
      {225, 16},  {229, 16},  {226, 18},  {230, 18},  {3, std::nullopt},    {45, std::nullopt},
      {83, std::nullopt},     {99, std::nullopt},     {227, std::nullopt},  {-1, std::nullopt},
  };
  for (const auto& [usage, vk] : cases) EXPECT_EQ(usage_to_virtual_key(usage), vk) << usage;
}

// Listed codes are matched on their full value, and anything else keeps its low byte. So 0x1FF and
// -1 give 0xFF, 0x141 gives 0x41, and 0x111 gives 17 rather than the 259 that 17 itself maps to.
// 160/161 join 16, and 162/163 join 17.
TEST(AppInput, VirtualKeysAsEngineKeys) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {8, 14},    {9, 15},    {13, 256},  {16, 258},  {160, 258}, {161, 258}, {17, 259},
      {162, 259}, {163, 259}, {27, 257},  {32, 57},   {33, 201},  {34, 209},  {37, 203},
      {38, 200},  {39, 205},  {40, 208},  {48, 11},   {49, 2},    {57, 10},
      // Letters are not listed: like anything else they keep their low byte
      // (A, D, M, Q, S, W, Z), never their scan codes.
      {65, 65},   {68, 68},   {77, 77},   {81, 81},   {83, 83},   {87, 87},   {90, 90},
      {97, 97},   {0x1FF, 0xFF}, {-1, 0xFF},  {0x141, 0x41}, {0x111, 17},
  };
  for (const auto& [vk, key] : cases) EXPECT_EQ(virtual_key_to_engine_key(vk), key) << vk;
}

// Each virtual button has one code in 0..11 and one or more larger codes. 12, 98, 101 and -1 map
// to no button.
TEST(AppInput, GamepadButtonsAsVirtualButtons) {
  const std::pair<std::int32_t, std::optional<std::int32_t>> cases[] = {
      {0, QP_VBUTTON_CONFIRM},    {96, QP_VBUTTON_CONFIRM},  {1, QP_VBUTTON_CANCEL},
      {97, QP_VBUTTON_CANCEL},    {2, QP_VBUTTON_HIDE_UI},   {99, QP_VBUTTON_HIDE_UI},
      {3, QP_VBUTTON_SKIP_MODE},  {100, QP_VBUTTON_SKIP_MODE}, {4, QP_VBUTTON_BACKLOG},
      {102, QP_VBUTTON_BACKLOG},  {104, QP_VBUTTON_BACKLOG}, {5, QP_VBUTTON_SKIP_HOLD},
      {103, QP_VBUTTON_SKIP_HOLD}, {105, QP_VBUTTON_SKIP_HOLD}, {6, QP_VBUTTON_AUTO_MODE},
      {109, QP_VBUTTON_AUTO_MODE}, {7, QP_VBUTTON_MENU},     {108, QP_VBUTTON_MENU},
      {8, QP_VBUTTON_UP},         {19, QP_VBUTTON_UP},       {9, QP_VBUTTON_DOWN},
      {20, QP_VBUTTON_DOWN},      {10, QP_VBUTTON_LEFT},     {21, QP_VBUTTON_LEFT},
      {11, QP_VBUTTON_RIGHT},     {22, QP_VBUTTON_RIGHT},    {12, std::nullopt},
      {98, std::nullopt},         {101, std::nullopt},       {-1, std::nullopt},
  };
  for (const auto& [code, button] : cases) EXPECT_EQ(gamepad_virtual_button(code), button) << code;
}

TEST(AppInput, NearestIntegerAndCanvasClamp) {
  // Halves round away from zero.
  EXPECT_EQ(nearest_i32(2.5), 3);
  EXPECT_EQ(nearest_i32(-2.5), -3);
  EXPECT_EQ(nearest_i32(2.49), 2);
  // NaN gives 0, and out-of-range values saturate at the int32 limits.
  EXPECT_EQ(nearest_i32(std::nan("")), 0);
  EXPECT_EQ(nearest_i32(1e12), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(nearest_i32(-1e12), std::numeric_limits<std::int32_t>::min());

  // x is held in [0, width - 1] and y in [0, height - 1]. Values are clamped, not rounded, so
  // 639.7 becomes 639 and 12.25 stays as it is.
  EXPECT_EQ(clamp_to_canvas(640, 480, -5, 900), (std::pair{0.0, 479.0}));
  EXPECT_EQ(clamp_to_canvas(640, 480, 639.7, 12.25), (std::pair{639.0, 12.25}));
  // No canvas yet: only the lower bound.
  EXPECT_EQ(clamp_to_canvas(0, -3, 5000, -1), (std::pair{5000.0, 0.0}));
}

TEST(AppInput, ViewPointsAreStoredClampedAndNotFiniteOnesReuseThePointer) {
  PluginGame game;
  auto h = booted_handle(game);
  PluginInstance& inst = h->instance();
  // View points are rounded (100.5 to 101, 20.4 to 20), and the first one marks the pointer as
  // initialised.
  EXPECT_EQ(map_view_to_canvas(inst, 100.5f, 20.4f), (CanvasPoint{101, 20}));
  EXPECT_TRUE(inst.state.pointer.initialised);
  // Clamping to 639 and 0 shows a 640 × 480 canvas.
  EXPECT_EQ(map_view_to_canvas(inst, 10000, -50), (CanvasPoint{639, 0}));
  // A non-finite coordinate returns the stored pointer, here (639, 0).
  EXPECT_EQ(map_view_to_canvas(inst, kNan, 5), (CanvasPoint{639, 0}));
  EXPECT_EQ(map_view_to_canvas(inst, 5, kInf), (CanvasPoint{639, 0}));
  // Pointer events reach the runtime's pointer.
  send(*h, event(QP_INPUT_POINTER_MOVE, 0, 0, 33, 44));
  EXPECT_EQ(h->runtime().host->pointer.pointer_x, 33);
  EXPECT_EQ(h->runtime().host->pointer.pointer_y, 44);
}

TEST(AppInput, RelativeMotionStartsAtTheCentreAndStaysOnTheCanvas) {
  PluginGame game;
  auto h = booted_handle(game);
  ASSERT_FALSE(h->instance().state.pointer.initialised);
  // With no pointer yet, motion starts from the centre (320, 240), so +10, -20 gives (330, 220).
  send(*h, event(QP_INPUT_RELATIVE_MOTION, 0, 0, 10, -20));
  EXPECT_EQ(h->runtime().host->pointer.pointer_x, 330);
  EXPECT_EQ(h->runtime().host->pointer.pointer_y, 220);
  // Large motion clamps to the far corner, (639, 479).
  send(*h, event(QP_INPUT_RELATIVE_MOTION, 0, 0, 5000, 5000));
  EXPECT_EQ(h->runtime().host->pointer.pointer_x, 639);
  EXPECT_EQ(h->runtime().host->pointer.pointer_y, 479);
  // A NaN delta leaves x where it was.
  send(*h, event(QP_INPUT_RELATIVE_MOTION, 0, 0, kNan, 1));
  EXPECT_EQ(h->runtime().host->pointer.pointer_x, 639);
}

TEST(AppInput, WheelAccumulatesFractionsOfANotch) {
  PluginGame game;
  auto h = at_first_line(game);
  const RuntimeHost& host = *h->runtime().host;
  // 0.4 + 0.4 = 0.8 is under one notch, so nothing happens yet.
  for (int i = 0; i < 2; ++i) send(*h, event(QP_INPUT_WHEEL, 0, 0, 0, 0, 0.4f));
  EXPECT_FALSE(host.screens.view().backlog_open);
  // The third 0.4 reaches 1.2: one notch opens the backlog, and 0.2 stays in the accumulator.
  send(*h, event(QP_INPUT_WHEEL, 0, 0, 0, 0, 0.4f));
  EXPECT_TRUE(host.screens.view().backlog_open);
  EXPECT_NEAR(h->instance().state.pointer.wheel_accumulator, 0.2, 1e-6);
  // A touchpad's wheel (a = 1) and a value that is not finite are dropped.
  send(*h, event(QP_INPUT_WHEEL, 1, 0, 0, 0, -5.0f));
  send(*h, event(QP_INPUT_WHEEL, 0, 0, 0, 0, kNan));
  EXPECT_TRUE(host.screens.view().backlog_open);
  EXPECT_NEAR(h->instance().state.pointer.wheel_accumulator, 0.2, 1e-6);
  // 100 notches at once are capped at 32, all used.
  send(*h, event(QP_INPUT_WHEEL, 0, 0, 0, 0, -100.0f));
  EXPECT_FALSE(host.screens.view().backlog_open);
  EXPECT_EQ(h->instance().state.pointer.wheel_accumulator, 0.0);
  send(*h, event(QP_INPUT_WHEEL, 0, 0, 0, 0, 0.7f));
  // An input-mode event with b = 1 clears the pending 0.7 and stores the mode.
  send(*h, event(QP_INPUT_MODE, 0, 1));
  EXPECT_EQ(h->instance().state.pointer.wheel_accumulator, 0.0);
  EXPECT_EQ(h->instance().input_mode.load(), 1);
}

TEST(AppInput, AxisCrossingItsThresholdPressesOnceAndReleasesOnReturn) {
  PluginGame game;
  auto h = at_first_line(game);
  struct Step {
    std::int32_t axis;
    float value;
    bool left, right, up, down;
  };
  // Keys 203, 205, 200 and 208 are left, right, up and down. Axes 0 and 15 drive left and right,
  // and axes 1 and 16 drive up and down. A magnitude of 0.5 presses and 0.49 releases, an axis at
  // 0 lets go, and axis 2 changes none of these keys.
  const Step steps[] = {
      {0, -0.7f, true, false, false, false}, {0, -0.9f, true, false, false, false},
      {15, 0.0f, false, false, false, false}, {0, 0.5f, false, true, false, false},
      {1, -0.5f, false, true, true, false},  {16, 0.6f, false, true, false, true},
      {2, 1.0f, false, true, false, true},   {1, 0.49f, false, true, false, false},
  };
  for (const Step& s : steps) {
    send(*h, event(QP_INPUT_GAMEPAD_AXIS, s.axis, 0, 0, 0, s.value));
    EXPECT_EQ(key_held(*h, 203), s.left) << s.axis << " " << s.value;
    EXPECT_EQ(key_held(*h, 205), s.right) << s.axis << " " << s.value;
    EXPECT_EQ(key_held(*h, 200), s.up) << s.axis << " " << s.value;
    EXPECT_EQ(key_held(*h, 208), s.down) << s.axis << " " << s.value;
  }
  // Axis 4 toggles the backlog once per crossing; axis 5 holds skipping.
  const RuntimeHost& host = *h->runtime().host;
  send(*h, event(QP_INPUT_GAMEPAD_AXIS, 4, 0, 0, 0, 0.8f));
  // Staying past the threshold does not toggle again, and returning to 0 leaves the backlog open.
  send(*h, event(QP_INPUT_GAMEPAD_AXIS, 4, 0, 0, 0, 1.0f));
  EXPECT_TRUE(host.screens.view().backlog_open);
  send(*h, event(QP_INPUT_GAMEPAD_AXIS, 4, 0, 0, 0, 0.0f));
  EXPECT_TRUE(host.screens.view().backlog_open);
  send(*h, event(QP_INPUT_GAMEPAD_AXIS, 5, 0, 0, 0, 0.9f));
  EXPECT_TRUE(h->runtime().run_state().skip_held());
  EXPECT_TRUE(key_held(*h, kKeyCtrl));
  // 0.1 is below the threshold, so skipping and Ctrl are released.
  send(*h, event(QP_INPUT_GAMEPAD_AXIS, 5, 0, 0, 0, 0.1f));
  EXPECT_FALSE(h->runtime().run_state().skip_held());
  EXPECT_FALSE(key_held(*h, kKeyCtrl));
}

TEST(AppInput, TouchesAreTapsOrDrags) {
  struct Case {
    const char* what;
    std::vector<std::tuple<std::int32_t, float, float>> touches;  // (phase, x, y)
    bool tapped;
  };
  // A touch taps when its end is within 24 pixels of its begin on each axis: (124, 76) is 24 off
  // on both axes and taps, while 25 off on x does not. A cancel forgets the begin, so a later end
  // taps like one with no begin.
  const Case cases[] = {
      {"within 24 pixels", {{QP_TOUCH_BEGIN, 100, 100}, {QP_TOUCH_END, 124, 76}}, true},
      {"25 pixels away", {{QP_TOUCH_BEGIN, 100, 100}, {QP_TOUCH_END, 125, 100}}, false},
      {"moved back", {{QP_TOUCH_BEGIN, 100, 100}, {QP_TOUCH_MOVE, 300, 300}, {7, 110, 90}}, true},
      {"end without a begin", {{QP_TOUCH_END, 300, 300}}, true},
      {"cancelled", {{QP_TOUCH_BEGIN, 100, 100}, {QP_TOUCH_CANCEL, 100, 100}}, false},
      {"ended after a cancel", {{QP_TOUCH_BEGIN, 100, 100}, {QP_TOUCH_CANCEL, 100, 100},
                                {QP_TOUCH_END, 400, 400}}, true},
  };
  for (const Case& c : cases) {
    PluginGame game;
    auto h = at_first_line(game);
    for (const auto& [phase, x, y] : c.touches) send(*h, event(QP_INPUT_TOUCH, 0, phase, x, y));
    EXPECT_EQ(!waits_for_click(*h), c.tapped) << c.what;
    // Touches never leave key 512 held.
    EXPECT_FALSE(key_held(*h, 512)) << c.what;
    const auto& [phase, x, y] = c.touches.back();
    EXPECT_EQ(h->runtime().host->pointer.pointer_x, static_cast<std::int32_t>(x)) << c.what;
    // Only a touch whose last phase was a move is still pressed.
    EXPECT_EQ(h->instance().state.pointer.press.pressed, phase == QP_TOUCH_MOVE) << c.what;
  }
}

TEST(AppInput, MouseButtonsAndHover) {
  PluginGame game;
  auto h = at_first_line(game);
  const RuntimeHost& host = *h->runtime().host;
  const std::uint32_t& held = h->instance().state.pointer.held_buttons;
  // The second button hides the window instead of pressing; its release lets go of key 514.
  send(*h, event(QP_INPUT_MOUSE_BUTTON, 2, QP_MOUSE_PRESS, 50, 50));
  EXPECT_TRUE(host.screens.view().window_hidden);
  EXPECT_EQ(held, kButtonBitSecond);
  EXPECT_FALSE(host.files.key_states.contains(513));
  send(*h, event(QP_INPUT_MOUSE_BUTTON, 2, QP_MOUSE_RELEASE, 50, 50));
  // Key 514 is set to false explicitly, so it is present in the map.
  EXPECT_EQ(host.files.key_states.at(514), false);
  EXPECT_EQ(held, 0u);
  // The first left press shows the window, the second acknowledges.
  send(*h, event(QP_INPUT_MOUSE_BUTTON, 1, QP_MOUSE_PRESS, 50, 50));
  EXPECT_TRUE(key_held(*h, 512));
  EXPECT_FALSE(host.screens.view().window_hidden);
  EXPECT_TRUE(waits_for_click(*h));
  send(*h, event(QP_INPUT_MOUSE_BUTTON, 1, QP_MOUSE_RELEASE, 50, 50));
  send(*h, event(QP_INPUT_MOUSE_BUTTON, 1, QP_MOUSE_PRESS, 50, 50));
  EXPECT_FALSE(waits_for_click(*h));
  // The third button is the engine's second: its key 513.
  send(*h, event(QP_INPUT_MOUSE_BUTTON, 3, QP_MOUSE_PRESS, 60, 70));
  EXPECT_TRUE(key_held(*h, 513));
  // The main-button bit remains from the earlier press, which was never released.
  EXPECT_EQ(held, kButtonBitMain | kButtonBitThird);
  // Leaving the view lets go of everything held, where the pointer was.
  send(*h, event(QP_INPUT_HOVER, 0, 0, 600, 400));
  EXPECT_EQ(held, 0u);
  EXPECT_FALSE(key_held(*h, 512));
  EXPECT_FALSE(key_held(*h, 513));
  // Leaving does not move the pointer: x stays at 60 from the last press.
  EXPECT_EQ(host.pointer.pointer_x, 60);
  // b = 1 enters the view and moves the pointer to 600.
  send(*h, event(QP_INPUT_HOVER, 0, 1, 600, 400));
  EXPECT_EQ(host.pointer.pointer_x, 600);
  // Cancel lets go of all buttons.
  send(*h, event(QP_INPUT_MOUSE_BUTTON, 1, QP_MOUSE_PRESS, 50, 50));
  send(*h, event(QP_INPUT_MOUSE_BUTTON, 1, QP_MOUSE_CANCEL, 50, 50));
  EXPECT_EQ(held, 0u);
  EXPECT_FALSE(key_held(*h, 512));
}

TEST(AppInput, KeysAndGamepadButtonsReachTheRuntime) {
  PluginGame game;
  auto h = at_first_line(game);
  // W (usage 26) is held as virtual key 87, not as its scan code 17.
  send(*h, event(QP_INPUT_KEY, 26, 1));
  EXPECT_TRUE(key_held(*h, 87));
  // Key 17 is absent entirely, not just released.
  EXPECT_FALSE(h->runtime().host->files.key_states.contains(17));
  send(*h, event(QP_INPUT_KEY, 26, 0));
  EXPECT_FALSE(key_held(*h, 87));
  // Space hides the window, Escape shows it, Enter acknowledges.
  send(*h, event(QP_INPUT_KEY, QP_KEY_SPACE, 1));
  EXPECT_TRUE(h->runtime().host->screens.view().window_hidden);
  send(*h, event(QP_INPUT_KEY, QP_KEY_ESCAPE, 1));
  EXPECT_FALSE(h->runtime().host->screens.view().window_hidden);
  // Gamepad code 0 confirms: it holds kKeyDecide and acknowledges the wait.
  send(*h, event(QP_INPUT_GAMEPAD_BUTTON, 0, 1));
  EXPECT_TRUE(key_held(*h, kKeyDecide));
  EXPECT_FALSE(waits_for_click(*h));
  // 96 is another code for confirm, so its release frees the same key.
  send(*h, event(QP_INPUT_GAMEPAD_BUTTON, 96, 0));
  EXPECT_FALSE(key_held(*h, kKeyDecide));
  // Unknown usages, buttons and kinds change nothing.
  const auto keys = h->runtime().host->files.key_states;
  for (const QpInputEvent& e : {event(QP_INPUT_KEY, 3, 1), event(QP_INPUT_GAMEPAD_BUTTON, 12, 1),
                                event(11, 1, 1), event(0xFFFFFFFFu, 1, 1)}) {
    send(*h, e);
  }
  EXPECT_EQ(h->runtime().host->files.key_states, keys);
  // A null event and a null handle have no assertions; they are only required to return.
  plugin_input_event(h->get(), nullptr);
  const QpInputEvent enter = event(QP_INPUT_KEY, QP_KEY_ENTER, 1);
  plugin_input_event(nullptr, &enter);
}

// Each key event holds exactly one engine key, the one the usage's virtual
// key maps onto; letters arrive as their virtual keys.
TEST(AppInput, KeyUsagesHoldTheirEngineKeys) {
  struct Case {
    std::int32_t usage;
    std::int32_t virtual_key;
    std::int32_t engine_key;
  };
  // Listed virtual keys take their table value (49 to 2, 13 to 256, 16 to 258). Others, such as
  // 87, 112 and 18, keep their own value.
  const Case cases[] = {
      // W, A, D, S, Z.
      {26, 87, 87},   {4, 65, 65},    {7, 68, 68},    {22, 83, 83},   {29, 90, 90},
      // 1, 0, Tab, F1, F12, the arrows, Page Up, Enter, Shift, right Ctrl, Alt.
      {30, 49, 2},    {39, 48, 11},   {43, 9, 15},    {58, 112, 112}, {69, 123, 123},
      {79, 39, 205},  {80, 37, 203},  {81, 40, 208},  {82, 38, 200},  {75, 33, 201},
      {40, 13, 256},  {225, 16, 258}, {228, 17, 259}, {226, 18, 18},
  };
  PluginGame game;
  auto h = at_first_line(game);
  for (const Case& c : cases) {
    EXPECT_EQ(usage_to_virtual_key(c.usage), c.virtual_key) << c.usage;
    // The map is cleared so that the comparison sees only this event's key.
    h->runtime().host->files.key_states.clear();
    send(*h, event(QP_INPUT_KEY, c.usage, 1));
    EXPECT_EQ(h->runtime().host->files.key_states, (std::map<std::int32_t, bool>{{c.engine_key, true}}))
        << c.usage;
    send(*h, event(QP_INPUT_KEY, c.usage, 0));
    EXPECT_FALSE(key_held(*h, c.engine_key)) << c.usage;
  }
}

TEST(AppInput, VirtualButtons) {
  PluginGame game;
  auto h = at_first_line(game);
  EngineCore& core = h->core();
  const Runtime& rt = h->runtime();
  // Skip mode, auto mode, hide and backlog are switches that a press turns on.
  press_virtual_button(core, QP_VBUTTON_SKIP_MODE, true);
  EXPECT_TRUE(rt.run_state().skip_toggle());
  press_virtual_button(core, QP_VBUTTON_AUTO_MODE, true);
  EXPECT_TRUE(rt.run_state().auto_mode());
  press_virtual_button(core, QP_VBUTTON_HIDE_UI, true);
  EXPECT_TRUE(rt.host->screens.view().window_hidden);
  press_virtual_button(core, QP_VBUTTON_BACKLOG, true);
  EXPECT_TRUE(rt.host->screens.view().backlog_open);
  // Releases of switch buttons send nothing.
  press_virtual_button(core, QP_VBUTTON_SKIP_MODE, false);
  EXPECT_TRUE(rt.run_state().skip_toggle());
  press_virtual_button(core, QP_VBUTTON_MENU, true);  // closes the backlog first
  EXPECT_FALSE(rt.host->screens.view().backlog_open);
  EXPECT_EQ(rt.host->screens.view().system_screen, SystemScreen::Closed);
  // With nothing open, menu opens the save screen.
  press_virtual_button(core, QP_VBUTTON_MENU, true);
  EXPECT_EQ(rt.host->screens.view().system_screen, SystemScreen::Save);
  press_virtual_button(core, QP_VBUTTON_CANCEL, true);
  EXPECT_EQ(rt.host->screens.view().system_screen, SystemScreen::Closed);
  // Cancel closes the screen and holds engine key 257.
  EXPECT_TRUE(key_held(*h, 257));
  press_virtual_button(core, QP_VBUTTON_MENU, false);  // lets go of cancel
  EXPECT_FALSE(key_held(*h, 257));
  // A virtual key rides in the low 16 bits.
  press_virtual_button(core, QP_VBUTTON_VIRTUAL_KEY | 33, true);
  // Virtual key 33 maps to engine key 201, as in the table above.
  EXPECT_TRUE(key_held(*h, 201));
}

TEST(AppInput, ChoicesByNumber) {
  PluginGame game;
  auto h = booted_handle(game);
  Runtime& rt = h->runtime();
  struct Case {
    std::vector<MenuChoiceInfo> offered;
    std::int32_t n;
    std::int32_t pushed;
  };
  // An n within range pushes that choice's id, and an n past the list pushes n - 1. With no
  // choices, 5 pushes 4.
  const Case cases[] = {
      {{{10, "A"}, {20, "B"}}, 1, 10},
      {{{10, "A"}, {20, "B"}}, 2, 20},
      {{{10, "A"}, {20, "B"}}, 3, 2},  // no third choice: the id n - 1
      {{{10, "A"}, {20, "B"}}, 0, 10},  // position 0 stands for anything below 1
      {{}, 5, 4},
  };
  for (const Case& c : cases) {
    rt.vm.state.wait_state = WaitState::WaitSelect{1, c.offered};
    // The stack is cleared so that exactly one pushed value can be checked.
    rt.vm.state.eval_stack.clear();
    select_choice_number(rt, c.n);
    ASSERT_EQ(rt.vm.state.eval_stack.size(), 1u) << c.n;
    EXPECT_EQ(rt.vm.state.eval_stack.back(), VmValue::of_int(c.pushed)) << c.n;
  }
}

TEST(AppInput, TypedTextPressesChoiceConfirmAndHide) {
  // At the choice: 1 picks the first answer, CR LF confirms once, blank hides.
  {
    PluginGame game;
    auto h = booted_handle(game);
    Runtime& rt = h->runtime();
    // Four rounds of 30 ticks, each followed by an acknowledgement, bring the sample game to its
    // choice.
    for (int i = 0; i < 4; ++i) {
      for (int t = 0; t < 30; ++t) plugin_tick(h->get(), 1.0 / 60);
      rt.vm.acknowledge_input();
    }
    for (int t = 0; t < 30; ++t) plugin_tick(h->get(), 1.0 / 60);
    ASSERT_TRUE(rt.vm.state.wait_state.is<WaitState::WaitSelect>());
    plugin_type_text(h->get(), "1\xff");  // not UTF-8: nothing
    EXPECT_TRUE(rt.vm.state.wait_state.is<WaitState::WaitSelect>());
    // The '1' pushes choice id 1 and resumes the game, and the trailing space hides the window. No
    // confirm key is left held.
    plugin_type_text(h->get(), "1\r\n ");
    EXPECT_TRUE(rt.vm.state.wait_state.running());
    EXPECT_EQ(rt.vm.state.eval_stack.back(), VmValue::of_int(1));
    EXPECT_TRUE(rt.host->screens.view().window_hidden);
    EXPECT_FALSE(key_held(*h, kKeyDecide));
  }
  // CR LF is one confirm: on a hidden window it only shows the window.
  {
    PluginGame game;
    auto h = at_first_line(game);
    h->runtime().host->screens.set_window_hidden(true);
    // \r\n confirms once. On a hidden window that only shows the window, so the click wait stays.
    plugin_type_text(h->get(), "\r\n");
    EXPECT_FALSE(h->runtime().host->screens.view().window_hidden);
    EXPECT_TRUE(waits_for_click(*h));
    // The newline then confirms; the x has no visible effect here.
    plugin_type_text(h->get(), "x\n");
    EXPECT_FALSE(waits_for_click(*h));
  }
}

TEST(AppInput, TypedTextLongerThan4096BytesIsIgnored) {
  PluginGame game;
  auto h = at_first_line(game);
  // 4096 bytes ending in a newline is the largest text accepted; with one more byte the whole text
  // is dropped.
  std::string text(4096, 'x');
  text.back() = '\n';
  std::string longer = text + "x";
  plugin_type_text(h->get(), longer.c_str());
  EXPECT_TRUE(waits_for_click(*h));
  // Empty text and null text are both ignored.
  plugin_type_text(h->get(), "");
  plugin_type_text(h->get(), nullptr);
  EXPECT_TRUE(waits_for_click(*h));
  plugin_type_text(h->get(), text.c_str());
  EXPECT_FALSE(waits_for_click(*h));
}

TEST(AppInput, ResetLetsGoOfEverything) {
  PluginGame game;
  auto h = at_first_line(game);
  send(*h, event(QP_INPUT_GAMEPAD_AXIS, 0, 0, 0, 0, -1.0f));
  send(*h, event(QP_INPUT_MOUSE_BUTTON, 3, QP_MOUSE_PRESS, 5, 5));
  send(*h, event(QP_INPUT_TOUCH, 0, QP_TOUCH_BEGIN, 5, 5));
  send(*h, event(QP_INPUT_WHEEL, 0, 0, 0, 0, 0.5f));
  press_virtual_button(h->core(), QP_VBUTTON_SKIP_HOLD, true);
  press_virtual_button(h->core(), QP_VBUTTON_CONFIRM, true);
  // A reset releases the axes, the buttons, the wheel remainder, the touch press, the skip hold
  // and every engine key pressed above.
  plugin_reset_input(h->get());
  EXPECT_FALSE(h->instance().axes.left);
  EXPECT_EQ(h->instance().state.pointer.held_buttons, 0u);
  EXPECT_EQ(h->instance().state.pointer.wheel_accumulator, 0.0);
  EXPECT_FALSE(h->instance().state.pointer.press.pressed);
  EXPECT_FALSE(h->runtime().run_state().skip_held());
  // Checks the keys for Enter, Escape, Shift and Ctrl (256..259), the three mouse keys (512..514)
  // and the four arrow keys.
  for (std::int32_t key : {256, 257, 258, 259, 512, 513, 514, 200, 208, 203, 205}) {
    EXPECT_FALSE(key_held(*h, key)) << key;
  }
  // A null handle is accepted.
  plugin_reset_input(nullptr);
}

}  // namespace
}  // namespace quorel
