// The backlog panel of the composed frame: the newest lines read, over a
// dark panel.
#include <algorithm>
#include <cmath>

#include "render/pixel_math.h"
#include "runtime/runtime_host.h"
#include "runtime/ui_text.h"

namespace quorel {

namespace {

constexpr std::uint32_t kBacklogFill = rgba(8, 12, 22, 220);
constexpr Rgba kBacklogText = {235, 240, 255, 255};
constexpr std::size_t kBacklogLines = 14;

}  // namespace

void RuntimeHost::draw_backlog(Surface& frame) {
  // Width and height are raised to at least 40, so the panel inset by 20 pixels never gets a
  // negative size.
  const std::int64_t W = std::max<std::uint32_t>(frame.width, 40);
  const std::int64_t H = std::max<std::uint32_t>(frame.height, 40);
  const Rect panel{20, 20, static_cast<std::uint32_t>(W - 40), static_cast<std::uint32_t>(H - 40)};
  fill_rect(frame, panel, kBacklogFill, BlendMode::Normal);
  if (!dialogue.text_renderer.get()) return;
  UiLabel label;
  // At text scale 1 the size is 18 and the line height is ceil(23.4) = 24.
  label.size = std::clamp(18.0f * dialogue.look().text_scale, 12.0f, 32.0f);
  label.line_height = std::ceil(label.size * 1.3f);
  label.colour = kBacklogText;
  label.wrap_width = static_cast<float>(std::max<std::int64_t>(std::int64_t{frame.width} - 64, 0));
  label.clip = panel;
  label.x = 34;
  std::int64_t y = 34;
  const std::deque<std::string>& lines = dialogue.recent_lines();
  // Only the newest 14 lines are drawn: with 20 lines kept, drawing starts at index 6.
  const std::size_t first = lines.size() > kBacklogLines ? lines.size() - kBacklogLines : 0;
  for (std::size_t i = first; i < lines.size() && y < H - 40; ++i) {
    label.y = static_cast<std::int32_t>(y);
    const LayoutResult layout =
        draw_ui_label(*dialogue.text_renderer.unrevised(), frame, lines[i], label);
    // Each line advances by its laid-out height, at least 24, plus a 4-pixel gap. The loop stops
    // once y reaches the panel's lower edge.
    y += std::max(ceil_to_i32(layout.total_height), 24) + 4;
  }
}

}  // namespace quorel
