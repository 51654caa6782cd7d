// The built-in screens and the player's view options: the save and load
// screens with their page and status line, the backlog, the hidden window,
// and the click regions the composition last drew. Implemented by
// compose_system_screen.cpp, compose_choices.cpp and compose_backlog.cpp
// (drawing) and runtime_input.cpp (the player's side).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/hit_region.h"
#include "runtime/host_records.h"
#include "runtime/revised.h"
#include "runtime/slot_labels.h"

namespace quorel {

inline constexpr std::uint32_t kSavePages = 10;

struct ScreenView {
  SystemScreen system_screen = SystemScreen::Closed;
  std::uint32_t save_page = 0;
  std::optional<std::string> system_status;
  bool window_hidden = false;
  bool backlog_open = false;
};

struct ScreensState {
  Revised<ScreenView> view;
  // Opened by the next tick.
  std::optional<SystemScreen> pending_screen;
  // Drawn by the composition: what the pointer can hit.
  std::vector<HitRegion> choice_regions;
  std::vector<HitRegion> system_regions;
  // What the save and load screens show of the slots read so far.
  SlotViewCache slot_views;
};

}  // namespace quorel
