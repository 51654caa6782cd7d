// The first frame of the sample game: its layer pictures decoded onto layers
// of a canvas-size layer store, the first page of script text drawn in a
// message window with the system fonts, everything composed into layer 0
// and written as PNG.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "demo/demo_error.h"
#include "demo/open_game.h"

namespace quorel::demo {

// The Debian fonts the demo draws with, Latin first; those that exist are used.
std::vector<std::filesystem::path> system_font_candidates();

struct FrameReport {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::string> pictures;  // layer-archive entries drawn, in layer order
  std::vector<std::string> fonts;     // font files the text renderer holds
  std::vector<std::string> text;      // the lines drawn (UTF-8)
  bool text_drawn = false;            // false when no font could be loaded
  std::string font_error;             // why, then
  std::uint64_t glyphs = 0;
  std::uint64_t png_bytes = 0;
};

Result<FrameReport, DemoError> draw_first_frame(const OpenedGame& game,
                                                std::span<const std::filesystem::path> fonts,
                                                const std::filesystem::path& png_path);

}  // namespace quorel::demo
