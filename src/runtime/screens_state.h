// The built-in screens and the player's view options: the save and load
// screens with their page and status line, the backlog, the hidden window,
// and the click regions the composition last drew. Implemented by
// compose_system_screen.cpp, compose_choices.cpp and compose_backlog.cpp
// (drawing) and runtime_input.cpp (the player's side).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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

// The status line speaks of the screen and page it was shown on, so a change
// of either drops it; the page stays within the save pages; a requested
// screen waits for the tick. Every change goes through the view's revision.
class ScreensState {
 public:
  const ScreenView& view() const { return view_.get(); }
  std::uint64_t view_revision() const { return view_.revision(); }

  void show_screen(SystemScreen screen) {
    ScreenView& v = view_.edit();
    v.system_screen = screen;
    v.system_status.reset();
  }
  bool can_page_back() const { return view().save_page > 0; }
  bool can_page_forward() const { return view().save_page + 1 < kSavePages; }
  // Each moves one page when there is one, and tells whether it moved.
  bool previous_page() {
    if (!can_page_back()) return false;
    ScreenView& v = view_.edit();
    --v.save_page;
    v.system_status.reset();
    return true;
  }
  bool next_page() {
    if (!can_page_forward()) return false;
    ScreenView& v = view_.edit();
    ++v.save_page;
    v.system_status.reset();
    return true;
  }
  void show_status(std::string status) { view_.edit().system_status = std::move(status); }
  void clear_status() { view_.edit().system_status.reset(); }

  void set_window_hidden(bool hidden) { view_.edit().window_hidden = hidden; }
  void toggle_window_hidden() { set_window_hidden(!view().window_hidden); }
  void set_backlog_open(bool open) { view_.edit().backlog_open = open; }
  void toggle_backlog() { set_backlog_open(!view().backlog_open); }

  // A screen the script asks for; the next tick opens it.
  void request_screen(SystemScreen screen) { pending_screen_ = screen; }
  const std::optional<SystemScreen>& pending_screen() const { return pending_screen_; }
  // Opens the requested screen, if any; tells whether there was one.
  bool take_pending_screen() {
    if (!pending_screen_) return false;
    show_screen(*pending_screen_);
    pending_screen_.reset();
    return true;
  }

  // What the save and load screens show of a slot; read again only when its
  // files or the runtime's own writes into the folder changed.
  const SlotView& slot_view(const SaveFolder& folder, std::int32_t slot, std::uint64_t writes) {
    return slot_views_.view(folder, slot, writes);
  }
  const SlotViewCache& slot_views() const { return slot_views_; }

  // Every screen closed, page one, the window shown, no regions; the slots
  // read so far stay known.
  void reset() {
    choice_regions.clear();
    system_regions.clear();
    pending_screen_.reset();
    ScreenView& v = view_.edit();
    v.system_screen = SystemScreen::Closed;
    v.save_page = 0;
    v.system_status.reset();
    v.window_hidden = false;
    v.backlog_open = false;
  }

  // Drawn by the composition: what the pointer can hit.
  std::vector<HitRegion> choice_regions;
  std::vector<HitRegion> system_regions;

 private:
  friend struct RuntimeTestAccess;

  Revised<ScreenView> view_;
  std::optional<SystemScreen> pending_screen_;
  SlotViewCache slot_views_;
};

}  // namespace quorel
