// What the app is told after each tick: the canvas and pointer follow the
// published frame, presentation statistics are kept, and the pending events
// ("pointer_warp", "cursor_appearance", "screenshot_request",
// "translation_request_ready", "request_exit") go out with no lock held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "capi/engine_core.h"
#include "capi/plugin_instance.h"

namespace quorel {

// The work after the tick's main-mutex section, for the tick's result.
void after_tick(PluginInstance& instance, std::int32_t result);

// The cursor picture shown now: 1 copied; -2 sizes written but `dst` missing
// or too small; 0 no picture (all four outputs 0); -1 no core.
std::int32_t get_cursor_image(EngineCore* core, std::uint8_t* dst, std::size_t dst_len,
                              std::int32_t* width, std::int32_t* height, std::int32_t* hotspot_x,
                              std::int32_t* hotspot_y);

// The "cursor_appearance" payload for a visible cursor with a picture; the
// clear-image payload when the picture cannot be fetched or is larger than
// 256 x 256.
std::string cursor_image_event_json(EngineCore* core, std::int32_t hotspot_x,
                                    std::int32_t hotspot_y);

}  // namespace quorel
