// What tests stage on a Runtime that no operation makes: a kept frame the
// plug-in layer is to publish, a frame checksum that collides with the next
// frame's, a game refused after opening, an auto timer part way, a held skip
// key the VM has not seen yet, dialogue no script leaves, a curtain set
// field by field, a save page no paging reaches, a cursor
// animation part way; and the run-state
// commands a test sets up with.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "runtime/runtime.h"

namespace quorel {

struct RuntimeTestAccess {
  // Keeps `frame` as the composed frame; its generation rises only when asked.
  static void stage_frame(Runtime& rt, Surface frame, bool new_generation = true) {
    KeptFrame& kept = rt.kept_;
    kept.frame_ = std::move(frame);
    kept.frame_width_ = kept.frame_.width;
    kept.frame_height_ = kept.frame_.height;
    kept.frame_hash_stale_ = true;
    if (new_generation) ++kept.frame_generation_;
  }
  static void set_frame_hash(Runtime& rt, std::uint64_t hash) {
    rt.kept_.frame_hash_ = hash;
    rt.kept_.frame_hash_stale_ = false;
  }
  static void refuse(Runtime& rt, std::string refusal) { rt.probe_.refusal = std::move(refusal); }
  static void set_auto_timer(Runtime& rt, std::uint32_t ms) { rt.run_.auto_timer_ = ms; }
  // The held skip key alone, its bit not yet written into the VM.
  static void set_skip_held(Runtime& rt, bool held) { rt.run_.skip_held_ = held; }
  // Dialogue the plug-in layer reads, as no script would leave it: an empty
  // newest line, a chosen serial, a shown dialogue apart from the page.
  static void push_recent_line(DialogueState& d, std::string line) {
    d.recent_lines_.edit().push_back(std::move(line));
  }
  static void set_dialogue_serial(DialogueState& d, std::uint64_t serial) {
    d.dialogue_serial_ = serial;
  }
  static void set_shown_dialogue(DialogueState& d, ShownDialogue shown) {
    d.shown_dialogue_ = std::move(shown);
  }
  // The curtain's fields one by one, or behind its revision's back.
  static Revised<Curtain>& curtain(CurtainState& c) { return c.curtain_; }
  // The portrait's fields and picture, set apart from its operations.
  static Revised<Portrait>& portrait(PortraitState& p) { return p.portrait_; }
  static Revised<std::optional<Surface>>& portrait_picture(PortraitState& p) {
    return p.char_active_;
  }
  // The save page outright, also one past the last that no paging reaches.
  // The installed cursor's animation part way.
  static void set_cursor_frame(PointerState& p, std::uint64_t index, std::uint32_t timer_ms = 0) {
    p.cursor_frame_index_ = index;
    p.cursor_frame_timer_ = timer_ms;
  }
  static void set_save_page(ScreensState& s, std::uint32_t page) {
    s.view_.edit().save_page = page;
  }
};

// A run-state command with its flag, or the auto wait, as the host gives it.
inline void run_command(Runtime& rt, HostCommand::Kind kind, bool flag) {
  HostCommand c = HostCommand::of(kind);
  c.flag = flag;
  (void)rt.apply_command(c);
}
inline void set_auto_wait(Runtime& rt, std::uint32_t ms) {
  HostCommand c = HostCommand::of(HostCommand::Kind::SetAutoWait);
  c.unsigned_value = ms;
  (void)rt.apply_command(c);
}

}  // namespace quorel
