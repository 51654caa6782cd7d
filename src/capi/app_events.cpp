/*
 * After each tick, after_tick takes a host snapshot and passes it to update_app_state. Under the
 * state mutex, update_app_state updates the canvas size, the app's pointer and the presentation
 * statistics, and decides which events are due. The decisions are carried out in a PendingEvents
 * value, so every event is sent after that lock is released. A cursor picture is fetched in two
 * passes of get_cursor_image, each under the main mutex: the first learns the size and the second
 * copies the pixels into a base64 payload.
 */
#include "capi/app_events.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "capi/buffer_copy.h"
#include "capi/engine_commands.h"
#include "common/base64.h"

namespace quorel {

namespace {

using Json = nlohmann::json;

// Gaps between presentations longer than this, half a second, are left out of the statistics.
constexpr std::uint64_t kLongestCountedPresentNs = 500'000'000;
constexpr std::int32_t kLargestCursorSide = 256;
constexpr const char* kClearCursorJson = R"({"visible":true,"clearImage":true})";

// std::map keeps object keys in byte order, as every payload wants.
std::string compact(const Json& j) { return j.dump(); }

// Carries the event decisions made under the state lock out to after_tick, which sends them with
// no lock held.
struct PendingEvents {
  std::optional<std::pair<std::int32_t, std::int32_t>> warp;
  bool cursor_due = false;
  bool cursor_visible = false;
  bool cursor_has_image = false;
  std::uint64_t cursor_old_generation = 0;
};

// A negative duration is clamped to 0.
std::uint64_t saturating_ns(MonoTime d) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

// Counts only when the frame sequence has advanced. The `delta` new frames share one measured gap,
// so the maximum records their average. For example, going from sequence 10 to 13 over 50 ms adds
// 3 frames and 50 ms, and offers 16.6 ms as the maximum. The first presentation after a reset only
// sets the time baseline.
void count_present(AppState& state, const HostSnapshot& snap, const Clock& clock) {
  if (snap.frame_sequence <= state.last_presented_sequence) return;
  const std::uint64_t delta = snap.frame_sequence - state.last_presented_sequence;
  state.last_presented_sequence = snap.frame_sequence;
  const MonoTime now = clock.monotonic();
  if (state.previous_present && now > *state.previous_present) {
    const std::uint64_t d = saturating_ns(now - *state.previous_present);
    // A longer gap is a stall (or the app was away), not a frame interval.
    if (d <= kLongestCountedPresentNs) {
      state.frames_presented = saturating_add(state.frames_presented, delta);
      state.present_interval_sum_ns = saturating_add(state.present_interval_sum_ns, d);
      state.present_interval_max_ns = std::max(state.present_interval_max_ns, d / delta);
    }
  }
  // The baseline moves on even after an uncounted long gap, so the next interval is measured from
  // now.
  state.previous_present = now;
}

PendingEvents update_app_state(PluginInstance& instance, const HostSnapshot& snap) {
  PendingEvents pending;
  std::lock_guard lock(instance.state_mutex);
  AppState& state = instance.state;
  // The canvas follows the snapshot only when both sides are positive; each side is clamped to fit
  // int32. The pointer starts at the canvas centre the first time.
  if (snap.frame_width > 0 && snap.frame_height > 0) {
    state.canvas_width = static_cast<std::int32_t>(std::min<std::uint32_t>(snap.frame_width, INT32_MAX));
    state.canvas_height =
        static_cast<std::int32_t>(std::min<std::uint32_t>(snap.frame_height, INT32_MAX));
    if (!state.pointer.initialised) {
      state.pointer.x = state.canvas_width * 0.5;
      state.pointer.y = state.canvas_height * 0.5;
      state.pointer.initialised = true;
    }
  }
  if (!snap.paused && !instance.background.load()) {
    // Without a core no frame is new: nothing to count.
    if (instance.core) count_present(state, snap, *instance.core->clock);
  } else {
    // While paused or in the background, the baseline is dropped so the gap across the pause is
    // never counted. On resume, the first new frame only restarts timing.
    state.previous_present.reset();
  }
  if (snap.warp_sequence != state.warp_sequence_seen) {
    state.warp_sequence_seen = snap.warp_sequence;
    state.pointer.x = snap.warp_x;
    state.pointer.y = snap.warp_y;
    state.pointer.initialised = true;
    pending.warp = std::make_pair(snap.warp_x, snap.warp_y);
  }
  const bool visible = snap.cursor_visible != 0;
  const bool has_image = snap.cursor_has_image != 0;
  const std::uint64_t old_generation = state.cursor_generation_seen;
  // Until a cursor state has been reported, a visible cursor without a picture is not due and
  // `cursor_known` stays false. After that, any change of generation or visibility is due.
  const bool due = !state.cursor_known
                       ? !(visible && !has_image)
                       : snap.cursor_generation != state.cursor_generation_seen ||
                             visible != state.cursor_visible;
  if (due) {
    state.cursor_known = true;
    state.cursor_visible = visible;
    state.cursor_generation_seen = snap.cursor_generation;
    pending.cursor_due = true;
    pending.cursor_visible = visible;
    pending.cursor_has_image = has_image;
    pending.cursor_old_generation = old_generation;
  }
  return pending;
}

}  // namespace

// Outputs that are null are skipped, and sizes are clamped to INT32_MAX. The sizes are written
// before the copy is tried, so a caller can size `dst` from a call that returns -2.
std::int32_t get_cursor_image(EngineCore* core, std::uint8_t* dst, std::size_t dst_len,
                              std::int32_t* width, std::int32_t* height, std::int32_t* hotspot_x,
                              std::int32_t* hotspot_y) {
  if (!core) return -1;
  // No fault boundary of its own: the tick's applies.
  std::lock_guard lock(core->main_mutex);
  const CursorImage* image = core->runtime->cursor_image();
  const auto put = [](std::int32_t* out, std::uint32_t v) {
    if (out) *out = static_cast<std::int32_t>(std::min<std::uint32_t>(v, INT32_MAX));
  };
  if (!image) {
    put(width, 0);
    put(height, 0);
    put(hotspot_x, 0);
    put(hotspot_y, 0);
    return 0;
  }
  put(width, image->width);
  put(height, image->height);
  put(hotspot_x, image->hotspot_x);
  put(hotspot_y, image->hotspot_y);
  if (!copy_bytes_out(image->pixels.data(), image->pixels.size(), dst, dst_len)) {
    return kBufferTooSmall;
  }
  return 1;
}

std::string cursor_image_event_json(EngineCore* core, std::int32_t hotspot_x,
                                    std::int32_t hotspot_y) {
  std::int32_t width = 0;
  std::int32_t height = 0;
  // The first pass passes no buffer and so expects the too-small answer, which still fills in the
  // size. Pictures with a side of 0 or more than 256 fall back to the clear payload. The hotspot
  // arguments are overwritten by the picture's own hotspot.
  if (get_cursor_image(core, nullptr, 0, &width, &height, &hotspot_x, &hotspot_y) !=
          kBufferTooSmall ||
      width < 1 || width > kLargestCursorSide || height < 1 || height > kLargestCursorSide) {
    return kClearCursorJson;
  }
  std::vector<std::uint8_t> rgba(
      static_cast<std::size_t>(rgba_byte_count(static_cast<std::uint64_t>(width),
                                               static_cast<std::uint64_t>(height))));
  std::int32_t w2 = 0;
  std::int32_t h2 = 0;
  // The second call takes the main mutex again, so the picture can change in between; a changed
  // size falls back to the clear payload.
  if (get_cursor_image(core, rgba.data(), rgba.size(), &w2, &h2, &hotspot_x, &hotspot_y) != 1 ||
      w2 != width || h2 != height) {
    return kClearCursorJson;
  }
  return compact(Json{{"height", height},
                      {"hotspot_x", hotspot_x},
                      {"hotspot_y", hotspot_y},
                      {"rgba_base64", base64_encode(ByteView(rgba.data(), rgba.size()))},
                      {"visible", true},
                      {"width", width}});
}

// Sends the events in a fixed order: warp, cursor, screenshot, translation check, exit.
void after_tick(PluginInstance& instance, std::int32_t result) {
  EngineCore* core = instance.core.get();
  const HostSnapshot snap = take_host_snapshot(core);
  const PendingEvents pending = update_app_state(instance, snap);

  if (pending.warp) {
    send_app_event(instance, "pointer_warp",
                    compact(Json{{"x", pending.warp->first}, {"y", pending.warp->second}}));
  }
  if (pending.cursor_due) {
    std::string payload;
    if (!pending.cursor_visible) {
      payload = R"({"visible":false})";
    } else if (!pending.cursor_has_image) {
      // A visible cursor without a picture sends the plain payload when no generation had been
      // seen before (0), and the clear-image payload otherwise.
      payload = pending.cursor_old_generation == 0 ? R"({"visible":true})" : kClearCursorJson;
    } else {
      payload = cursor_image_event_json(core, snap.cursor_hotspot_x, snap.cursor_hotspot_y);
    }
    send_app_event(instance, "cursor_appearance", payload);
  }
  // The exchange stores the latest request count, so one event goes out per change of the count,
  // however many requests it covers.
  if (instance.screenshot_seen.exchange(snap.screenshot_requests) != snap.screenshot_requests) {
    send_app_event(instance, "screenshot_request", "{}");
  }
  check_translation_request(instance);
  // A result of 0 sends "request_exit" only once, because the flag stays set after the first
  // exchange.
  if (result == 0 && !instance.exit_requested.exchange(true)) {
    send_app_event(instance, "request_exit", "{}");
  }
}

}  // namespace quorel
