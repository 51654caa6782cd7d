// The live-translation state and the 3D-map state the runtime host owns. Their
// modules are built separately; until they are linked in, these stand-ins
// behave as translation switched off and no map loaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "render/surface.h"
#include "render/text/text_context.h"

namespace quorel {

struct SpeakerBody {
  std::optional<std::string> speaker;
  std::string body;
};
// A dialogue line split into its speaker and body.
inline SpeakerBody split_speaker_body(std::string_view text) { return {std::nullopt, std::string(text)}; }

class TranslationState {
 public:
  TextContext text_context;
  std::string request;  // the pending request JSON; empty when nothing is asked
  bool enabled = false;
  bool show = false;

  // Appends a translation font directory unless an equal path is listed.
  void add_fonts_dir(const std::filesystem::path& path) {
    // Repeated and trailing separators make no difference.
    const auto same = [](std::filesystem::path p) {
      p = p.lexically_normal();
      if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
      return p;
    };
    for (const auto& dir : text_context.font_dirs) {
      if (same(dir) == same(path)) return;
    }
    text_context.font_dirs.push_back(path);
  }

  void index_script_lines(std::vector<std::string> lines) { script_lines_ = std::move(lines); }
  void set_options(const std::vector<std::string>& labels) { option_labels_ = labels; }
  void clear_options() { option_labels_.clear(); }
  void clear_dialogue() {}
  void clear_requests() { script_lines_.clear(); }

  const std::vector<std::string>& script_lines() const { return script_lines_; }
  const std::vector<std::string>& option_labels() const { return option_labels_; }

 private:
  std::vector<std::string> script_lines_;
  std::vector<std::string> option_labels_;
};

class Map3dState {
 public:
  bool map_loaded = false;
  bool render_enabled = false;
  bool visible_over_2d = false;
  bool redraw_pending = false;
  std::int32_t grid_x = 0;
  std::int32_t grid_y = 0;
  std::int32_t facing = 0;
  float height_offset = 0.0f;
  float pitch_degrees = 0.0f;

  // (an event region was entered, its id)
  std::pair<bool, std::int32_t> animate(std::uint32_t) { return {false, 0}; }
  bool render(Surface&) { return false; }
  void reset() { *this = Map3dState(); }
};

}  // namespace quorel
