// What the app is told after a tick: pointer warps, cursor changes,
// screenshot requests, translation requests, and the presentation statistics.
#include "capi/app_events.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "capi/engine_commands.h"
#include "common/base64.h"
#include "plugin_test_support.h"
#include "support/runtime_test_access.h"

namespace quorel {
namespace {

using testing::booted_handle;
using testing::HostRecord;
using testing::PluginGame;

// Builds a w × h RGBA cursor with four bytes per pixel. Byte i is set to the low byte of i × 7 so
// that copies can be checked.
CursorImage cursor_picture(std::uint32_t w, std::uint32_t h, std::uint32_t hx, std::uint32_t hy) {
  CursorImage c;
  c.width = w;
  c.height = h;
  c.hotspot_x = hx;
  c.hotspot_y = hy;
  c.pixels.resize(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < c.pixels.size(); ++i) c.pixels[i] = static_cast<std::uint8_t>(i * 7);
  return c;
}

// One tick's "cursor_appearance" payloads after `change` acted on the host.
template <class F>
std::vector<std::string> cursor_events_after(testing::Handle& h, HostRecord& record, F change) {
  {
    std::lock_guard lock(h.core().main_mutex);
    change(*h.runtime().host);
  }
  // The record is cleared after the change, so the result holds only the events of the tick below.
  record.clear();
  plugin_tick(h.get(), 0.0);
  return record.payloads("cursor_appearance");
}

TEST(AppEvents, CursorVisibilityAndImages) {
  PluginGame game(false);
  HostRecord record;
  auto h = booted_handle(game, &record);
  using V = std::vector<std::string>;
  // Visible without a picture at start: the default, no event.
  EXPECT_EQ(cursor_events_after(*h, record, [](RuntimeHost&) {}), V{});
  EXPECT_EQ(
      cursor_events_after(*h, record, [](RuntimeHost& host) { host.pointer.cursor_shown = false; }),
      V{R"({"visible":false})"});
  // An unchanged state sends nothing, so events only follow changes.
  EXPECT_EQ(cursor_events_after(*h, record, [](RuntimeHost&) {}), V{});
  EXPECT_EQ(
      cursor_events_after(*h, record, [](RuntimeHost& host) { host.pointer.cursor_shown = true; }),
      V{R"({"visible":true})"});

  const CursorImage small = cursor_picture(2, 3, 1, 2);
  const V with_image = cursor_events_after(*h, record, [&](RuntimeHost& host) {
    host.pointer.install_cursor(std::vector<CursorImage>{small});
  });
  ASSERT_EQ(with_image.size(), 1u);
  // Keys appear in alphabetical order, and the pixels travel base64-encoded.
  const std::string expected =
      R"({"height":3,"hotspot_x":1,"hotspot_y":2,"rgba_base64":")" +
      base64_encode(ByteView(small.pixels.data(), small.pixels.size())) + R"(","visible":true,"width":2})";
  EXPECT_EQ(with_image[0], expected);

  // Too wide for the host: the image is cleared instead.
  EXPECT_EQ(cursor_events_after(*h, record,
                                [](RuntimeHost& host) {
                                  host.pointer.install_cursor(
                                      std::vector<CursorImage>{cursor_picture(300, 20, 0, 0)});
                                }),
            V{R"({"visible":true,"clearImage":true})"});
  // The picture removed after one was known: cleared as well.
  EXPECT_EQ(cursor_events_after(*h, record,
                                [](RuntimeHost& host) {
                                  host.pointer.install_cursor(std::nullopt);
                                }),
            V{R"({"visible":true,"clearImage":true})"});
}

// get_cursor_image returns 0 and zero sizes when there is no cursor, and -1 for a null core. It
// returns -2 when the buffer is null or smaller than width × height × 4, while still filling in
// the sizes, and 1 after copying.
TEST(AppEvents, CursorImageCopyConventions) {
  PluginGame game(false);
  auto h = booted_handle(game);
  std::int32_t w = -1, hh = -1, hx = -1, hy = -1;
  EXPECT_EQ(get_cursor_image(&h->core(), nullptr, 0, &w, &hh, &hx, &hy), 0);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(hy, 0);
  EXPECT_EQ(get_cursor_image(nullptr, nullptr, 0, &w, &hh, &hx, &hy), -1);

  const CursorImage second = cursor_picture(4, 4, 3, 1);
  h->runtime().host->pointer.install_cursor(
      std::vector<CursorImage>{cursor_picture(2, 2, 0, 0), second});
  // Frame 1 selects the second picture, which is 4 × 4 pixels.
  RuntimeTestAccess::set_cursor_frame(h->runtime().host->pointer, 1);
  std::vector<std::uint8_t> buffer(63);
  // 4 × 4 × 4 = 64 bytes are needed, one more than the buffer holds.
  EXPECT_EQ(get_cursor_image(&h->core(), buffer.data(), buffer.size(), &w, &hh, &hx, &hy), -2);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(hx, 3);
  buffer.resize(64);
  EXPECT_EQ(get_cursor_image(&h->core(), buffer.data(), buffer.size(), &w, &hh, &hx, &hy), 1);
  EXPECT_EQ(buffer, second.pixels);
  RuntimeTestAccess::set_cursor_frame(h->runtime().host->pointer, 9);  // past the list: the first picture
  EXPECT_EQ(get_cursor_image(&h->core(), nullptr, 0, &w, &hh, &hx, &hy), -2);
  EXPECT_EQ(w, 2);
}

TEST(AppEvents, PointerWarpMovesThePointerAndTellsTheHost) {
  PluginGame game(false);
  HostRecord record;
  auto h = booted_handle(game, &record);
  // The first tick places the pointer at the canvas centre: x = 400 is half of an 800-wide canvas.
  plugin_tick(h->get(), 0.0);
  {
    std::lock_guard lock(h->instance().state_mutex);
    EXPECT_TRUE(h->instance().state.pointer.initialised);
    EXPECT_EQ(h->instance().state.pointer.x, 400.0);  // the canvas centre
    EXPECT_EQ(h->instance().state.canvas_height, 600);
  }
  record.clear();
  h->runtime().host->pointer.warp_to(17, 250);
  // Two ticks after one warp produce a single event, so each warp is reported once.
  plugin_tick(h->get(), 0.0);
  plugin_tick(h->get(), 0.0);
  EXPECT_EQ(record.payloads("pointer_warp"), std::vector<std::string>{R"({"x":17,"y":250})"});
  std::lock_guard lock(h->instance().state_mutex);
  EXPECT_EQ(h->instance().state.pointer.x, 17.0);
  EXPECT_EQ(h->instance().state.pointer.y, 250.0);
}

TEST(AppEvents, ScreenshotRequestOncePerCommand) {
  PluginGame game(false);
  HostRecord record;
  auto h = booted_handle(game, &record);
  record.clear();
  plugin_tick(h->get(), 0.0);
  EXPECT_TRUE(record.payloads("screenshot_request").empty());
  EXPECT_EQ(plugin_command(h->get(), QP_CMD_SCREENSHOT, 0), 0);
  plugin_tick(h->get(), 0.0);
  // The second tick does not repeat the request.
  plugin_tick(h->get(), 0.0);
  EXPECT_EQ(record.payloads("screenshot_request"), std::vector<std::string>{"{}"});
}

TEST(AppEvents, TranslationRequestAnnouncedOncePerText) {
  PluginGame game(false);
  HostRecord record;
  auto h = booted_handle(game, &record);
  TranslationState& t = h->runtime().host->translation.edit();
  const auto announced = [&] {
    record.clear();
    plugin_tick(h->get(), 0.0);
    return record.payloads("translation_request_ready").size();
  };
  t.request = R"({"kind":"unit"})";
  EXPECT_EQ(announced(), 0u);  // not while translation is off
  t.enabled = true;
  EXPECT_EQ(announced(), 1u);
  // The same text is not announced twice in a row.
  EXPECT_EQ(announced(), 0u);
  t.request.clear();
  EXPECT_EQ(announced(), 0u);
  t.request = R"({"kind":"unit"})";  // the same text again after it was answered
  EXPECT_EQ(announced(), 1u);
  // A different text is announced at once.
  t.request = R"({"kind":"batch"})";
  EXPECT_EQ(announced(), 1u);
}

TEST(AppEvents, PresentStatisticsAndTheirRead) {
  PluginGame game(false);
  auto h = booted_handle(game);
  Runtime& rt = h->runtime();
  for (int i = 0; i < 3; ++i) {
    Surface next = rt.frame();
    // Changing the first pixel makes each staged frame differ from the one before it.
    next.pixels[0] = static_cast<std::uint8_t>(i + 1);
    RuntimeTestAccess::stage_frame(rt, std::move(next));
    plugin_tick(h->get(), 0.0);
  }
  QpPluginInfo info{};
  plugin_get_info(h->get(), &info);
  // The first new frame only starts the clock; the next two are counted.
  EXPECT_EQ(info.frames_presented, 2u);
  EXPECT_GT(info.present_interval_sum_ns, 0u);
  EXPECT_GT(info.present_interval_max_ns, 0u);
  // The second read still reports 2 frames, but the maximum is zeroed.
  plugin_get_info(h->get(), &info);
  EXPECT_EQ(info.frames_presented, 2u);
  EXPECT_EQ(info.present_interval_max_ns, 0u);  // reset by the read before

  // A long gap is not an interval, but restarts the clock.
  {
    std::lock_guard lock(h->instance().state_mutex);
    // previous_present is moved 2 s back, so the next frame arrives after a long gap.
    h->instance().state.previous_present = h->core().clock->monotonic() - std::chrono::seconds(2);
  }
  Surface next = rt.frame();
  next.pixels[0] = 99;
  RuntimeTestAccess::stage_frame(rt, std::move(next));
  plugin_tick(h->get(), 0.0);
  plugin_get_info(h->get(), &info);
  // The frame after the gap adds nothing to the count, but previous_present is moved to it, within
  // the last second.
  EXPECT_EQ(info.frames_presented, 2u);
  std::lock_guard lock(h->instance().state_mutex);
  EXPECT_GT(*h->instance().state.previous_present,
            h->core().clock->monotonic() - std::chrono::seconds(1));
}

// Present intervals are the platform clock's time between two new frames
// the app was handed, exactly.
TEST(AppEvents, PresentIntervalsFromThePlatformClock) {
  using namespace std::chrono_literals;
  PluginGame game(false);
  // A manual clock makes every gap exact.
  auto clock = std::make_shared<ManualClock>();
  Platform platform = system_platform();
  platform.clock = clock;
  auto h = booted_handle(game, platform);
  Runtime& rt = h->runtime();
  const auto present_after = [&](std::chrono::nanoseconds gap) {
    clock->advance(gap);
    Surface next = rt.frame();
    next.pixels[0] = static_cast<std::uint8_t>(next.pixels[0] + 1);
    RuntimeTestAccess::stage_frame(rt, std::move(next));
    plugin_tick(h->get(), 0.0);
  };
  present_after(3ms);  // starts the clock
  present_after(16ms);
  present_after(20ms);
  present_after(17ms);
  clock->advance(5ms);
  plugin_tick(h->get(), 0.0);  // no new frame: nothing counted
  QpPluginInfo info{};
  plugin_get_info(h->get(), &info);
  EXPECT_EQ(info.frames_presented, 3u);
  // 16 + 20 + 17 = 53 ms over three intervals, and 20 ms is the longest.
  EXPECT_EQ(info.present_interval_sum_ns, 53'000'000u);
  EXPECT_EQ(info.present_interval_max_ns, 20'000'000u);

  // The earlier 5 ms plus 495 ms makes exactly 500 ms, which is still counted, so the limit is
  // inclusive.
  present_after(495ms);  // 500 ms after the last new frame: the longest gap counted
  present_after(500ms + 1ns);  // a stall
  present_after(10ms);
  plugin_get_info(h->get(), &info);
  EXPECT_EQ(info.frames_presented, 5u);
  // 53 + 500 + 10 = 563 ms over 5 intervals. The gap 1 ns longer than 500 ms was skipped and only
  // restarted the clock.
  EXPECT_EQ(info.present_interval_sum_ns, 563'000'000u);
  EXPECT_EQ(info.present_interval_max_ns, 500'000'000u);
}

}  // namespace
}  // namespace quorel
