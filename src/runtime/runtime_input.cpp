// What the player does with the pointer and the keys, and a picked choice.
// The built-in save and load screens take every press while they are open;
// otherwise a press acknowledges the script's wait, picks a choice or walks
// the 3D map.
#include <algorithm>

#include "render/pixel_math.h"
#include "runtime/runtime.h"

namespace quorel {

namespace {

constexpr std::uint8_t kLeftButton = 0;
constexpr std::uint8_t kRightButton = 1;

// Title areas carry this plus the position of the choice they stand for.
constexpr std::int32_t kTitleAreaBase = static_cast<std::int32_t>(kAreaRegionIdBase);

// Rounds half away from zero before converting, so 10.5 becomes 11 and -10.5 becomes -11;
// hit-region picks and the map's quarter test compare against these whole canvas pixels.
std::int32_t canvas_coordinate(float v) {
  return pixel::float_to_i32(pixel::round_half_away(v));
}

// Null unless the VM waits on a choice, so callers use it both as the test for a choice wait and
// to read the offered choices.
const WaitState::WaitSelect* choice_wait(const Vm& vm) {
  return std::get_if<WaitState::WaitSelect>(&vm.state.wait_state.value);
}

bool is_decide(std::int32_t code) {
  return code == kKeyEnter || code == kKeyPadEnter || code == kKeyDecide;
}

bool is_cancel(std::int32_t code) { return code == kKeyEscape || code == kKeyCancel; }

}  // namespace

// --- shared steps -----------------------------------------------------------

void Runtime::move_on_map(MapMove move) {
  // Each move changes the map state first and then redraws through render_map3d_now, so the view
  // matches the new position.
  Map3dState& map = host->map3d;
  switch (move) {
    case MapMove::Forward:
      map.step(1);
      break;
    case MapMove::Back:
      map.step(-1);
      break;
    case MapMove::TurnLeft:
      map.turn(true);
      break;
    case MapMove::TurnRight:
      map.turn(false);
      break;
  }
  redraw_map3d();
}

void Runtime::redraw_map3d() { host->render_map3d_now(); }

void Runtime::previous_save_page() { host->screens.previous_page(); }

void Runtime::next_save_page() { host->screens.next_page(); }

// Cancel-like input closes the backlog first; the message window is hidden or shown again only
// when no backlog is open.
void Runtime::toggle_window_or_close_backlog() {
  if (host->screens.view().backlog_open) {
    host->screens.set_backlog_open(false);
  } else {
    host->screens.toggle_window_hidden();
  }
}

// --- choices ----------------------------------------------------------------

void Runtime::select_choice(std::int32_t choice_id) {
  // A choice that arrives while the VM is not waiting on a selection is dropped.
  const WaitState::WaitSelect* select = choice_wait(vm);
  if (!select) {
    return;
  }
  if (choice_id == kTitleLoadChoice && select->group_id == kTitleMenuGroup) {
    // The title menu's "Load" opens the load screen; the menu keeps waiting.
    open_system_screen(SystemScreen::Load);
    return;
  }
  vm.choose(choice_id);
}

std::optional<std::int32_t> Runtime::choice_of_region(const HitRegion& region) const {
  // Title areas are numbered from kTitleAreaBase by position, so base + 2 gives the third offered
  // choice's id, and a position past the list gives nothing. Any other region's id is taken as the
  // choice id itself.
  const auto id = static_cast<std::int32_t>(region.id);
  const WaitState::WaitSelect* select = choice_wait(vm);
  if (select && select->group_id == kTitleMenuGroup && id >= kTitleAreaBase) {
    const auto position = static_cast<std::size_t>(id - kTitleAreaBase);
    if (position >= select->choices.size()) return std::nullopt;
    return select->choices[position].choice_id;
  }
  return id;
}

// --- pointer ----------------------------------------------------------------

void Runtime::handle_pointer(const PointerEvent& event) {
  using Kind = PointerEvent::Kind;
  // Wheel events leave the stored pointer where it was; every other kind moves it first, so the
  // handlers below pick regions at the new spot.
  if (event.kind != Kind::Wheel) {
    host->pointer.pointer_x = canvas_coordinate(event.x);
    host->pointer.pointer_y = canvas_coordinate(event.y);
  }

  // An open save or load screen takes every pointer event, and none of them reach key_states.
  // Wheel down turns to the next page and wheel up to the previous one, redrawing only when the
  // page really changed.
  if (host->screens.view().system_screen != SystemScreen::Closed) {
    switch (event.kind) {
      case Kind::Move:
        break;
      case Kind::Press:
        press_on_system_screen(event);
        break;
      case Kind::Release:
        break;
      case Kind::Wheel:
        if (event.wheel < 0.0f && host->screens.next_page()) {
          refresh_now();
        } else if (event.wheel > 0.0f && host->screens.previous_page()) {
          refresh_now();
        }
        break;
    }
    return;
  }

  // Buttons become key codes counted from kMouseKeyBase, so the right button (1) is kMouseKeyBase
  // + 1.
  const std::int32_t key = kMouseKeyBase + event.button;
  switch (event.kind) {
    case Kind::Move:
      break;
    case Kind::Release:
      host->files.key_states[key] = false;
      break;
    case Kind::Wheel:
      // Wheel up opens the backlog and wheel down closes it; each acts only when it changes the
      // backlog's state.
      if (event.wheel > 0.0f && !host->screens.view().backlog_open) {
        host->screens.set_backlog_open(true);
      } else if (event.wheel < 0.0f && host->screens.view().backlog_open) {
        host->screens.set_backlog_open(false);
      }
      break;
    case Kind::Press:
      host->files.key_states[key] = true;
      press_in_game(event);
      break;
  }
}

// A right click always closes the screen. A left click on no region does nothing, and any region
// that is not one of the screen's controls is taken as a slot number, with failures shown.
void Runtime::press_on_system_screen(const PointerEvent& event) {
  if (event.button == kRightButton) {
    close_system_screen();
    return;
  }
  if (event.button != kLeftButton) return;
  const HitRegion* region = pick_hit_region(host->screens.system_regions, host->pointer.pointer_x,
                                            host->pointer.pointer_y);
  if (!region) return;
  switch (const auto id = static_cast<std::int32_t>(region->id)) {
    case kSaveModeRegion:
      open_system_screen(SystemScreen::Save);
      break;
    case kLoadModeRegion:
      open_system_screen(SystemScreen::Load);
      break;
    case kCloseRegion:
      close_system_screen();
      break;
    case kPreviousPageRegion:
      previous_save_page();
      refresh_now();
      break;
    case kNextPageRegion:
      next_save_page();
      refresh_now();
      break;
    default:
      pick_slot(id, true);
      break;
  }
}

void Runtime::press_in_game(const PointerEvent& event) {
  RuntimeHost& h = *host;
  // A right click closes an open backlog; otherwise it toggles the window, but only while the
  // script waits for a key.
  if (event.button == kRightButton) {
    if (h.screens.view().backlog_open) {
      h.screens.set_backlog_open(false);
    } else if (vm.state.wait_state.is<WaitState::WaitKey>()) {
      h.screens.toggle_window_hidden();
    }
    return;
  }
  if (event.button != kLeftButton) return;

  if (h.screens.view().window_hidden) {
    // The click only brings the window back.
    h.screens.set_window_hidden(false);
    return;
  }
  if (choice_wait(vm)) {
    if (const HitRegion* region =
            pick_hit_region(h.screens.choice_regions, h.pointer.pointer_x, h.pointer.pointer_y)) {
      if (const auto choice = choice_of_region(*region)) select_choice(*choice);
    }
    return;
  }
  // With an 800x600 frame, x below 200 turns left and x of 600 or more turns right; between them,
  // y below 450 steps forward and anything lower steps back.
  if (vm.state.wait_state.is<WaitState::Wait3DMap>()) {
    // Left quarter turns left, right quarter turns right; in between the
    // upper three quarters step forward and the rest steps back.
    const std::int64_t fw = std::max<std::uint32_t>(frame_width(), 1);
    const std::int64_t fh = std::max<std::uint32_t>(frame_height(), 1);
    const std::int64_t x = h.pointer.pointer_x;
    const std::int64_t y = h.pointer.pointer_y;
    if (x < fw / 4) {
      move_on_map(MapMove::TurnLeft);
    } else if (x >= 3 * fw / 4) {
      move_on_map(MapMove::TurnRight);
    } else {
      move_on_map(y < 3 * fh / 4 ? MapMove::Forward : MapMove::Back);
    }
    return;
  }
  // With voice_clickend set, a click that moves the script on also stops the voice bus.
  if (h.files.settings.voice_clickend) h.audio.mixer.stop_voice_bus();
  vm.acknowledge_input();
}

// --- keys -------------------------------------------------------------------

void Runtime::handle_key(std::int32_t code, bool pressed) {
  // Every key's state is recorded, releases included. Only presses go further: to an open system
  // screen first, then to a 3D-map wait, then to the game.
  host->files.key_states[code] = pressed;
  if (!pressed) return;
  if (host->screens.view().system_screen != SystemScreen::Closed) {
    key_on_system_screen(code);
  } else if (vm.state.wait_state.is<WaitState::Wait3DMap>()) {
    key_on_map(code);
  } else {
    key_in_game(code);
  }
}

void Runtime::key_on_system_screen(std::int32_t code) {
  if (is_cancel(code)) {
    close_system_screen();
  } else if (code == kKeyTab) {
    // Tab goes from Save to Load, and from any other screen to Save.
    host->screens.show_screen(host->screens.view().system_screen == SystemScreen::Save
                                  ? SystemScreen::Load
                                  : SystemScreen::Save);
    refresh_now();
  } else if (code == kKeyLeft) {
    if (host->screens.previous_page()) refresh_now();
  } else if (code == kKeyRight) {
    if (host->screens.next_page()) refresh_now();
  } else if (code >= kKeyDigit1 && code <= kKeyDigit0) {
    // 1 is the page's first slot, 0 its tenth.
    const std::uint32_t page = std::min(host->screens.view().save_page, kSavePages - 1);
    pick_slot(static_cast<std::int32_t>(10 * page) + (code - 1), false);
  }
}

// On the map, the decide keys and Space all step forward and never acknowledge a wait; unlisted
// keys do nothing.
void Runtime::key_on_map(std::int32_t code) {
  switch (code) {
    case kKeyEscape:
    case kKeyCancel:
      toggle_window_or_close_backlog();
      break;
    case kKeyW:
    case kKeyEnter:
    case kKeySpace:
    case kKeyPadEnter:
    case kKeyUp:
    case kKeyDecide:
      move_on_map(MapMove::Forward);
      break;
    case kKeyA:
    case kKeyLeft:
      move_on_map(MapMove::TurnLeft);
      break;
    case kKeyD:
    case kKeyRight:
      move_on_map(MapMove::TurnRight);
      break;
    case kKeyS:
    case kKeyDown:
      move_on_map(MapMove::Back);
      break;
    default:
      break;
  }
}

void Runtime::key_in_game(std::int32_t code) {
  RuntimeHost& h = *host;
  // A decide key only brings a hidden window back. On the title menu it picks the first offered
  // choice, which may open the load screen instead; in any other state, including other choice
  // waits, it acknowledges input.
  if (is_decide(code)) {
    if (h.screens.view().window_hidden) {
      h.screens.set_window_hidden(false);
    } else if (const auto* select = choice_wait(vm);
               select && select->group_id == kTitleMenuGroup && !select->choices.empty()) {
      select_choice(select->choices.front().choice_id);
    } else {
      vm.acknowledge_input();
    }
  } else if (is_cancel(code)) {
    toggle_window_or_close_backlog();
  } else if (code == kKeySpace) {
    h.screens.toggle_window_hidden();
  }
}

}  // namespace quorel
