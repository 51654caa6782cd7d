// What the plug-in layer reads of the runtime: the current text, the shown
// dialogue line, the pointer and cursor, the offered choices, the pending
// translation request and the text-layout export.
#include <variant>

#include "runtime/runtime.h"

namespace quorel {

// Page fields are filled only while a page is active, so otherwise page_shown stays false and
// page_serial 0. newest_line is the last recent line, or empty when there is none.
CurrentText Runtime::current_text() const {
  CurrentText t;
  t.texts_emitted = host->stats.texts_emitted;
  if (host->dialogue.active_page.get()) {
    t.page_shown = true;
    t.page_body = host->dialogue.active_page.get()->canonical_body;
    t.page_serial = host->dialogue.dialogue_serial();
  }
  if (!host->dialogue.recent_lines().empty()) t.newest_line = host->dialogue.recent_lines().back();
  return t;
}

// Null when no dialogue is shown; otherwise it points into the dialogue's own stored value.
const ShownDialogue* Runtime::shown_dialogue() const {
  return host->dialogue.shown_dialogue() ? &*host->dialogue.shown_dialogue() : nullptr;
}

const CursorImage* Runtime::cursor_image() const { return host->pointer.cursor_image(); }

PointerAndCursor Runtime::pointer_and_cursor() const {
  PointerAndCursor p;
  p.x = host->pointer.pointer_x;
  p.y = host->pointer.pointer_y;
  p.warp_count = host->pointer.pointer_warp_count();
  p.cursor_shown = host->pointer.cursor_shown;
  p.cursor_image = cursor_image();
  p.cursor_serial = host->pointer.cursor_image_serial();
  return p;
}

// Positions count from 0 in the offered order. Outside a choice wait, or past the last choice, it
// gives nothing.
std::optional<std::int32_t> Runtime::offered_choice_id(std::size_t position) const {
  const auto* select = std::get_if<WaitState::WaitSelect>(&vm.state.wait_state.value);
  if (!select || position >= select->choices.size()) return std::nullopt;
  return select->choices[position].choice_id;
}

// Null unless translation is enabled and a request is pending.
const std::string* Runtime::translation_request() const {
  const TranslationState& t = host->translation.get();
  return t.enabled && !t.request.empty() ? &t.request : nullptr;
}

std::int32_t Runtime::copy_text_layout(std::uint64_t* out_sequence, std::uint8_t* buf,
                                       std::size_t len) {
  return host->dialogue.layout_export.copy_json(out_sequence, buf, len);
}

}  // namespace quorel
