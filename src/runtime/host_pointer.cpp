// The pointer as the scripts see it, and the cursor they choose among the
// cursor sets found in the game folder.
#include <algorithm>
#include <variant>

#include "runtime/runtime_host.h"

namespace quorel {

namespace {

// Lets std::visit take one lambda per command form, with each lambda's call operator brought into
// one combined type.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Deduction guide, so that Overloaded{...} takes its base types from the lambdas it is given.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Returns the first set whose id equals number, or nullptr. A negative number never matches, and
// with animated_only any set of fewer than two frames is passed over.
const CursorSet* numbered_set(const std::vector<CursorSet>& sets, std::int32_t number,
                              bool animated_only) {
  for (const CursorSet& s : sets) {
    if (animated_only && s.frames.size() < 2) continue;
    if (number >= 0 && s.id == static_cast<std::uint32_t>(number)) return &s;
  }
  return nullptr;
}

const CursorSet* set_at(const std::vector<CursorSet>& sets, std::int64_t position) {
  // Positions out of range, negative ones included, give nullptr and never index the vector.
  if (position < 0 || position >= static_cast<std::int64_t>(sets.size())) return nullptr;
  return &sets[static_cast<std::size_t>(position)];
}

// The set a script's cursor number stands for: its own number, else its
// position counted from 1, else the first set.
const CursorSet* script_choice(const std::vector<CursorSet>& sets, std::int32_t number) {
  if (sets.empty()) return nullptr;
  // With sets of ids 10, 20 and 30: number 20 picks the id-20 set by its id; number 2 finds no id
  // 2 and takes position 1, the id-20 set; number 7 falls through to the id-10 set. Zero and
  // negative numbers go straight to the first set.
  if (number > 0) {
    if (const CursorSet* s = numbered_set(sets, number, false)) return s;
    if (const CursorSet* s = set_at(sets, std::int64_t{number} - 1)) return s;
  }
  return &sets.front();
}

// A nullptr becomes an empty optional; otherwise the set's frames are returned as a new vector.
std::optional<std::vector<CursorImage>> images_of(const CursorSet* set) {
  if (!set) return std::nullopt;
  return set->frames;
}

}  // namespace

std::int32_t RuntimeHost::mouse_position() {
  // Each coordinate is clamped to the signed 16-bit range before packing.
  const std::int64_t x = std::clamp<std::int32_t>(pointer.pointer_x, -32768, 32767);
  const std::int64_t y = std::clamp<std::int32_t>(pointer.pointer_y, -32768, 32767);
  // y fills the high 16 bits and x the low 16 as unsigned. For x = -1, y = 2 the result is 2 *
  // 65536 + 65535 = 196607. The largest result, 32767 * 65536 + 65535, still fits in int32.
  return static_cast<std::int32_t>(y * 65536 + static_cast<std::uint16_t>(x));
}

void RuntimeHost::mouse_command(const MouseCommand& command) {
  std::visit(Overloaded{
                 [this](const MouseCommand::Show&) { pointer.cursor_shown = true; },
                 [this](const MouseCommand::Hide&) { pointer.cursor_shown = false; },
                 [](const MouseCommand::Nop&) {},
                 [this](const MouseCommand::MoveTo& m) {
                   // With a zero-size canvas last_x is -1. The max with 0 keeps clamp's lower
                   // bound from passing its upper one, so the pointer is pinned to 0.
                   const auto last_x = static_cast<std::int32_t>(canvas_width()) - 1;
                   const auto last_y = static_cast<std::int32_t>(canvas_height()) - 1;
                   pointer.warp_to(std::clamp(m.x, 0, std::max(last_x, 0)),
                                   std::clamp(m.y, 0, std::max(last_y, 0)));
                 },
                 [this](const MouseCommand::SetCursor& c) { select_cursor(c.cursor_id); },
                 [this](const MouseCommand::SetCursorAnime& c) { override_cursor(c.cursor_id); },
             },
             command.form);
}

// The script's number is remembered even while an override is set, so that lifting the override
// can fall back to it. The cursor is installed at once only when there is no override.
void RuntimeHost::select_cursor(std::int32_t number) {
  pointer.script_cursor = number;
  if (pointer.cursor_override >= 0) return;
  pointer.install_cursor(images_of(script_choice(pointer.cursor_sets, number)));
}

void RuntimeHost::override_cursor(std::int32_t number) {
  pointer.cursor_override = number;
  const CursorSet* chosen = nullptr;
  // Search order: the animated set with this id, then the first animated set of all, then any set
  // with this id, then the set at this position counted from 0. The second step succeeds whenever
  // any set has two or more frames, so the last two steps run only when none does.
  if (number >= 0) {
    chosen = numbered_set(pointer.cursor_sets, number, true);
    if (!chosen) {
      const auto animated = std::find_if(pointer.cursor_sets.begin(), pointer.cursor_sets.end(),
                                         [](const CursorSet& s) { return s.frames.size() > 1; });
      if (animated != pointer.cursor_sets.end()) chosen = &*animated;
    }
    if (!chosen) chosen = numbered_set(pointer.cursor_sets, number, false);
    if (!chosen) chosen = set_at(pointer.cursor_sets, number);
  }
  // A negative number or no match falls back to the script's chosen cursor. A negative number also
  // lifts the override, so select_cursor installs cursors again.
  if (!chosen) chosen = script_choice(pointer.cursor_sets, pointer.script_cursor);
  pointer.install_cursor(images_of(chosen));
}

}  // namespace quorel
