// Text output: lays script text out in the message box with Japanese line
// breaking, hands the pieces to the Host and keeps the backlog.
#include <algorithm>
#include <limits>

#include "encoding/encoding.h"
#include "vm/families.h"
#include "vm/syscall_args.h"
#include "vm/text_vars.h"
#include "vm/vm.h"

namespace quorel {
namespace {

// Backlog recording bit of the text-mode sysvar; emit_text, backlog_open_entry and backlog_current
// all test it before touching the backlog.
constexpr std::int32_t kModeRecording = 0x80;
// Text-mode bit that is set while a backlog entry is open; backlog_open_entry sets it, and
// sub-command 3 of cfunc_backlog clears it after closing the last entry.
constexpr std::int32_t kModeEntryOpen = 0x100;
// Hard ceilings so a session that never trims its backlog stays bounded.
constexpr std::size_t kBacklogHardLimit = 4096;
// Per-entry ceiling that append_capped and backlog_push_byte apply to the raw bytes and to the
// decoded text.
constexpr std::size_t kBacklogEntryBytesLimit = 64 * 1024;

// Adds in 64 bits and clamps to the 32-bit range, so layout arithmetic saturates instead of
// wrapping; INT32_MAX plus 10 stays INT32_MAX.
std::int32_t sat_add(std::int32_t a, std::int32_t b) {
  const std::int64_t s = std::int64_t{a} + std::int64_t{b};
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      s, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t at_least_one(const VmState& s, std::int32_t index) {
  const std::int32_t v = s.sysvar_int(index);
  // Any value below 2, including 0 and negatives, becomes 1, so 0 and 1 both give 1 and 24 stays
  // 24; this keeps font sizes and pitches positive.
  return v < 2 ? 1 : v;
}

// True for Shift_JIS double-byte codes that may not start a line; emit_text keeps such a character
// on the current line even when it passes the right edge.
bool sjis_no_break_before(unsigned code) {
  switch (code) {
    case 0x8141:
    case 0x8142:
    case 0x8145:
    case 0x8148:
    case 0x8149:
    case 0x816A:
    case 0x816C:
    case 0x816E:
    case 0x8170:
    case 0x8172:
    case 0x8174:
    case 0x8176:
    case 0x8178:
    case 0x817A:
      return true;
    default:
      return false;
  }
}

// True for Shift_JIS codes that may not end a line; emit_text moves such a character to the next
// line when one more character of the same width would not fit.
bool sjis_no_break_after(unsigned code) {
  switch (code) {
    case 0x8169:
    case 0x816B:
    case 0x816D:
    case 0x816F:
    case 0x8171:
    case 0x8173:
    case 0x8175:
    case 0x8177:
    case 0x8179:
      return true;
    default:
      return false;
  }
}

// Code-point counterpart of sjis_no_break_before, used when the game's text encoding is not
// Shift_JIS.
bool unicode_no_break_before(char32_t c) {
  switch (c) {
    case 0x2019:
    case 0x201D:
    case 0x3001:
    case 0x3002:
    case 0x3009:
    case 0x300B:
    case 0x300D:
    case 0x300F:
    case 0x3011:
    case 0x3015:
    case 0x30FB:
    case 0xFF01:
    case 0xFF09:
    case 0xFF0C:
    case 0xFF1A:
    case 0xFF1B:
    case 0xFF1F:
    case 0xFF3D:
    case 0xFF5D:
      return true;
    default:
      return false;
  }
}

// Code-point counterpart of sjis_no_break_after.
bool unicode_no_break_after(char32_t c) {
  switch (c) {
    case 0x2018:
    case 0x201C:
    case 0x3008:
    case 0x300A:
    case 0x300C:
    case 0x300E:
    case 0x3010:
    case 0x3014:
    case 0xFF08:
    case 0xFF3B:
    case 0xFF5B:
      return true;
    default:
      return false;
  }
}

// First code point of a UTF-8 string (the decoder's output is well formed).
char32_t first_code_point(const std::string& s) {
  // Empty input gives 0, which neither table lists, so it may break on both sides.
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  // Low six bits of continuation byte i; a missing byte counts as 0 instead of reading past the
  // end.
  auto cont = [&](std::size_t i) -> char32_t {
    return i < s.size() ? static_cast<char32_t>(static_cast<unsigned char>(s[i]) & 0x3F) : 0;
  };
  // The lead byte picks the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
  // otherwise four. Bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9.
  if (b0 < 0x80) return b0;
  if (b0 < 0xE0) return (char32_t{b0 & 0x1Fu} << 6) | cont(1);
  if (b0 < 0xF0) return (char32_t{b0 & 0x0Fu} << 12) | (cont(1) << 6) | cont(2);
  return (char32_t{b0 & 0x07u} << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
}

// Line-breaking flags of one character; both false means a break is allowed on either side.
struct Kinsoku {
  bool no_break_before = false;
  bool no_break_after = false;
};

Kinsoku classify(TextEncoding enc, ByteView ch) {
  if (enc == TextEncoding::ShiftJis) {
    // In Shift_JIS only a two-byte character can carry a flag, looked up by its big-endian code.
    // Other encodings are decoded and only the first code point is checked.
    if (ch.size() != 2) return {};
    const unsigned code = (unsigned{ch[0]} << 8) | ch[1];
    return {sjis_no_break_before(code), sjis_no_break_after(code)};
  }
  const char32_t c = first_code_point(decode_text(enc, ch));
  return {unicode_no_break_before(c), unicode_no_break_after(c)};
}

// A run of text laid out on one line: byte range [begin, end) of the input, the pen position where
// it starts, and whether it opens a new page.
struct Piece {
  std::size_t begin, end;
  std::int32_t x, y;
  bool new_page;
};

void append_capped(Bytes& out, ByteView more) {
  // Only as much of more as fits under the limit is kept, so an entry at 65530 bytes that is given
  // 10 more keeps 6.
  const std::size_t room =
      out.size() < kBacklogEntryBytesLimit ? kBacklogEntryBytesLimit - out.size() : 0;
  out.insert(out.end(), more.begin(), more.begin() + std::min(room, more.size()));
}

void append_capped(std::string& out, const std::string& more) {
  // The text variant appends all or nothing: once the string has reached the limit, further text
  // is dropped, but one append may still carry it past.
  if (out.size() < kBacklogEntryBytesLimit) out += more;
}

}  // namespace

void Vm::keep_text_event(TextEvent event, bool new_page) {
  // Only the current page is kept: a new page drops what came before.
  if (new_page) state.text_events.clear();
  if (state.text_events.size() >= kTextEventsKept) {
    // At the bound, enough of the oldest are dropped to leave room for one more; a list exactly at
    // the bound loses one.
    const std::size_t drop = state.text_events.size() - kTextEventsKept + 1;
    state.text_events.erase(state.text_events.begin(),
                            state.text_events.begin() + static_cast<std::ptrdiff_t>(drop));
  }
  state.text_events.push_back(std::move(event));
}

void Vm::emit_text(ByteView text, bool is_fullwidth, Host& host) {
  // Lays out one run of script text. It reads the box, font and cursor sysvars, splits the text
  // into per-line pieces by the kinsoku rules, writes the final cursor back, appends to the open
  // backlog entry, then sends each piece to the host. A negative text mode only measures: the
  // cursor moves, but nothing is shown, recorded or paged.
  const TextVars v = text_vars(state.profile);
  const std::int32_t font = at_least_one(state, v.font_size);
  const std::int32_t pitch = at_least_one(state, v.line_pitch);
  const std::int32_t spacing = state.sysvar_int(v.spacing);
  const auto color = static_cast<std::uint32_t>(state.sysvar_int(v.color));
  const std::int32_t left = state.sysvar_int(v.box_left);
  const std::int32_t top = state.sysvar_int(v.box_top);
  const std::int32_t right = state.sysvar_int(v.box_right);
  const std::int32_t bottom = state.sysvar_int(v.box_bottom);
  const std::int32_t msg = state.sysvar_int(v.msg_id);
  const std::int32_t layer = state.sysvar_int(v.target_layer);
  const bool measure_only = state.sysvar_int(v.text_mode) < 0;
  const std::int32_t sw = state.screen_width;
  const std::int32_t sh = state.screen_height;

  std::int32_t edge_r = right;
  // A box with no width (left >= right) uses the screen edge less 16 as its right edge, but only
  // while one character from the left still fits on screen; the bottom follows the same rule with
  // the line pitch. With sw 640, left 0, right 0 and font 24, edge_r is 624.
  if (left >= right && sat_add(left, font) < sw) edge_r = sat_add(sw, -16);
  std::int32_t edge_b = bottom;
  if (top >= bottom && sat_add(top, pitch) < sh) edge_b = sat_add(sh, -16);

  std::int32_t x = state.sysvar_int(v.cursor_x);
  std::int32_t y = state.sysvar_int(v.cursor_y);
  bool page = false;
  // Only a call that displays consumes a pending clear, so a measuring pass leaves it for the next
  // one.
  if (state.pending_text_clear && !measure_only) {
    state.pending_text_clear = false;
    // A clear on a box that covers the whole screen (within 24 pixels of each far edge and taller
    // than 399) keeps the cursor where it is; any other box restarts at its top-left and begins a
    // new page.
    const bool whole_screen = left == 0 && top == 0 && edge_r >= sat_add(sw, -24) && sh > 399 &&
                              edge_b >= sat_add(sh, -24);
    if (!whole_screen) {
      x = left;
      y = top;
      page = true;
    }
  }
  const auto page_full = [&](std::int32_t line_y) {
    // A line overflows when its bottom, line_y + pitch, passes edge_b. A box with top >= edge_b
    // never pages, and neither does measuring.
    return !measure_only && top < edge_b && sat_add(line_y, pitch) > edge_b;
  };
  // A cursor already below the box on entry starts a fresh page before any text is laid out.
  if (page_full(y)) {
    x = left;
    y = top;
    page = true;
  }

  const std::int32_t full_advance = sat_add(font, spacing);
  // Full-width characters advance by font plus spacing and half-width ones by half the font plus
  // spacing: font 24 and spacing 2 give 26 and 14.
  const std::int32_t half_advance = sat_add(font >> 1, spacing);
  std::vector<Piece> pieces;
  std::size_t piece_begin = 0;
  std::int32_t piece_x = x;
  std::size_t i = 0;
  while (i < text.size()) {
    const CharWidth cw = char_width_at(state.text_encoding, text, i);
    // The length is at least 1 so the loop always advances, and at most the bytes left, so a
    // truncated last character cannot overrun.
    const std::size_t len = std::clamp<std::size_t>(cw.length, 1, text.size() - i);
    const std::int32_t adv = cw.full_width ? full_advance : half_advance;
    const std::int32_t g = sat_add(x, adv);
    const Kinsoku k = classify(state.text_encoding, text.subspan(i, len));
    bool break_before = false;
    // Breaking applies only to a box with width. A character that would end past edge_r wraps
    // unless it may not start a line. With left 0, edge_r 100, x 80 and adv 26, g is 106, so it
    // wraps; at x 60 it fits, but 60 + 52 = 112 passes 100, so a may-not-end-line character wraps
    // early.
    if (left < edge_r && edge_r < g) {
      break_before = !k.no_break_before;
    } else if (left < edge_r && k.no_break_after && edge_r < sat_add(x, sat_add(adv, adv))) {
      break_before = true;
    }
    if (break_before) {
      // An empty piece is never emitted, so a break at the first byte only moves the cursor, and a
      // pending new-page flag carries over to the next piece.
      if (i > piece_begin) {
        pieces.push_back({piece_begin, i, piece_x, y, page});
        page = false;
      }
      y = sat_add(y, pitch);
      // Overflowing the bottom goes back to the box top and marks the next piece as starting a
      // page.
      if (page_full(y)) {
        page = true;
        y = top;
      }
      x = left;
      piece_begin = i;
      piece_x = x;
    }
    x = sat_add(x, adv);
    i += len;
  }
  // Text after the last break forms the final piece.
  if (text.size() > piece_begin) pieces.push_back({piece_begin, text.size(), piece_x, y, page});

  // The cursor is written back even when measuring; that cursor is what a measuring call gives the
  // script.
  state.set_sysvar(v.cursor_x, VmValue::of_int(x));
  state.set_sysvar(v.cursor_y, VmValue::of_int(y));
  if (measure_only) return;

  // The whole input goes to the backlog once, before the pieces, and only into an entry still open
  // while recording is on.
  if ((state.sysvar_int(v.text_mode) & kModeRecording) != 0 && !state.backlog.empty() &&
      !state.backlog.back().closed) {
    BacklogEntry& e = state.backlog.back();
    append_capped(e.raw_bytes, text);
    append_capped(e.text, decode_text(state.text_encoding, text));
  }

  for (const Piece& p : pieces) {
    const ByteView bytes = text.subspan(p.begin, p.end - p.begin);
    // On a positive layer, a piece that opens a page is preceded by a FillRect of 4096 by 4096 at
    // the origin of that layer.
    if (layer > 0 && p.new_page) {
      host.layer_command({LayerCommand::FillRect{0, 0, 4096, 4096, layer, 0, true}});
    }
    TextEvent e;
    e.text = decode_text(state.text_encoding, bytes);
    e.raw_cp932.assign(bytes.begin(), bytes.end());
    e.is_fullwidth = is_fullwidth;
    e.is_newline = false;
    e.msg_id = msg;
    e.target_layer = layer;
    e.cursor_x = p.x;
    e.cursor_y = p.y;
    e.font_size = font;
    e.color_rgb = color;
    e.box_left = left;
    e.box_top = top;
    e.box_right = right;
    e.box_bottom = bottom;
    // Each piece is kept before it is shown, and a page-opening piece first empties the kept list.
    keep_text_event(e, p.new_page);
    host.show_text(e);
  }
}

void Vm::backlog_open_entry() {
  const auto mode_index = static_cast<std::size_t>(state.text_mode_index());
  // Does nothing unless the text-mode sysvar exists, holds an Int and has the recording bit set.
  if (mode_index >= state.sysvars.size()) return;
  VmValue& mode = state.sysvars[mode_index];
  if (!mode.is_int() || (mode.to_int() & kModeRecording) == 0) return;
  // A new entry is opened only when none is open, so repeated calls reuse the current one; either
  // way the entry-open bit ends up set.
  if (state.backlog.empty() || state.backlog.back().closed) {
    std::size_t limit = kBacklogHardLimit;
    // A backlog_capacity of 0 means no cap beyond kBacklogHardLimit; a smaller positive capacity
    // replaces it.
    if (state.backlog_capacity != 0 && state.backlog_capacity < limit) {
      limit = static_cast<std::size_t>(state.backlog_capacity);
    }
    if (state.backlog.size() >= limit) {
      // Drops the oldest entries so the count equals the limit once the new entry is added; at
      // limit 100 with 100 entries, one is dropped.
      const std::size_t drop = state.backlog.size() - limit + 1;
      state.backlog.erase(state.backlog.begin(),
                          state.backlog.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    state.backlog.emplace_back();
  }
  mode = VmValue::of_int(mode.to_int() | kModeEntryOpen);
}

BacklogEntry* Vm::backlog_current() {
  // The entry that new text goes to: the last one, while recording is on and it is not closed;
  // otherwise null.
  if ((state.sysvar_int(state.text_mode_index()) & kModeRecording) == 0) return nullptr;
  if (state.backlog.empty() || state.backlog.back().closed) return nullptr;
  return &state.backlog.back();
}

void Vm::backlog_push_byte(std::uint8_t byte) {
  // Opens an entry first if needed; bytes past the per-entry limit are dropped.
  backlog_open_entry();
  if (BacklogEntry* e = backlog_current()) {
    if (e->raw_bytes.size() < kBacklogEntryBytesLimit) e->raw_bytes.push_back(byte);
  }
}

namespace {

struct BacklogCap {
  // The capacity stays a VmValue, so sub-command 0 can tell an Int from a Str argument.
  VmValue cap;
};

constexpr ArgRow<BacklogCap> kCapArgs[] = {{"CFuncBackLog(0).cap", into<&BacklogCap::cap>}};

// The entry index of sub-commands 5, 6 and 7.
constexpr ArgRow<OneInt> kEntryArgs[][1] = {
    {{"CFuncBackLog(5).idx", into<&OneInt::value>}},
    {{"CFuncBackLog(6).idx", into<&OneInt::value>}},
    {{"CFuncBackLog(7).idx", into<&OneInt::value>}},
};

}  // namespace

// Backlog system call by sub-command: 0 sets the capacity, 1 clears, 2 opens an entry, 3 closes it
// and moves to a new line, 4 counts entries, 5 to 7 read an entry's text or voice. Results are
// pushed on the evaluation stack.
Result<void, VmError> Vm::cfunc_backlog(std::int32_t subcmd, std::uint64_t pc) {
  // Used only by sub-commands 5 to 7, whose row in kEntryArgs is subcmd - 5. An index outside the
  // backlog gives a null entry instead of an error, so the reader pushes an empty value or 0.
  const auto entry_at = [this, subcmd, pc]() -> Result<const BacklogEntry*, VmError> {
    OneInt idx;
    QUOREL_TRY_VOID(take_args(
        *this, pc, std::span<const ArgRow<OneInt>>(kEntryArgs[static_cast<std::size_t>(subcmd - 5)]),
        idx));
    if (idx.value < 0 || static_cast<std::size_t>(idx.value) >= state.backlog.size()) {
      return static_cast<const BacklogEntry*>(nullptr);
    }
    return &state.backlog[static_cast<std::size_t>(idx.value)];
  };
  switch (subcmd) {
    case 0: {
      BacklogCap arg;
      QUOREL_TRY_VOID(take_args(*this, pc, std::span<const ArgRow<BacklogCap>>(kCapArgs), arg));
      const VmValue& cap = arg.cap;
      // A text or non-positive capacity means no cap (0). A positive one trims the oldest entries
      // down to it at once, so capacity 3 with 5 entries drops 2.
      const bool positive = cap.is_int() && cap.to_int() > 0;
      state.backlog_capacity = positive ? static_cast<std::uint64_t>(cap.to_int()) : 0;
      if (positive && state.backlog_capacity < state.backlog.size()) {
        const std::size_t drop = state.backlog.size() - state.backlog_capacity;
        state.backlog.erase(state.backlog.begin(),
                            state.backlog.begin() + static_cast<std::ptrdiff_t>(drop));
      }
      return vm_ok();
    }
    case 1:
      state.backlog.clear();
      return vm_ok();
    case 2:
      backlog_open_entry();
      return vm_ok();
    case 3: {
      const std::int32_t mode_index = state.text_mode_index();
      const auto mi = static_cast<std::size_t>(mode_index);
      // Unlike backlog_open_entry, this sub-command creates a missing or non-Int text-mode sysvar
      // as Int 0 instead of giving up.
      if (mi >= state.sysvars.size()) state.sysvars.resize(mi + 1);
      VmValue& mode = state.sysvars[mi];
      if (!mode.is_int()) mode = VmValue::of_int(0);
      // Closing needs the entry-open bit. The entry gets a 0 byte as terminator and is marked
      // closed, so the next open starts a new one.
      if ((mode.to_int() & kModeEntryOpen) != 0 && !state.backlog.empty()) {
        BacklogEntry& e = state.backlog.back();
        e.raw_bytes.push_back(0);
        e.closed = true;
      }
      mode = VmValue::of_int(mode.to_int() & ~kModeEntryOpen);
      const TextVars v = text_vars(state.profile);
      const std::int32_t l = state.sysvar_int(v.box_left);
      const std::int32_t cx = state.sysvar_int(v.cursor_x);
      // Acts as a newline: the cursor returns to box_left and drops one line pitch, but only if it
      // is right of box_left; for a box with no width, box_left must also lie on screen.
      const bool move =
          l >= state.sysvar_int(v.box_right) ? (l < cx && l < state.screen_width) : l < cx;
      if (move) {
        const std::int32_t cy = state.sysvar_int(v.cursor_y);
        state.set_sysvar(v.cursor_x, VmValue::of_int(l));
        state.set_sysvar(v.cursor_y,
                         VmValue::of_int(sat_add(cy, at_least_one(state, v.line_pitch))));
      }
      return vm_ok();
    }
    case 4: {
      std::int32_t n = 0;
      for (const BacklogEntry& e : state.backlog) {
        // Counts only entries with some bytes or text, so an entry opened but not yet written is
        // not counted.
        if (!e.raw_bytes.empty() || !e.text.empty()) ++n;
      }
      push_int(n);
      return vm_ok();
    }
    case 5: {
      QUOREL_TRY(const BacklogEntry* e, entry_at());
      // The text is re-encoded to Shift_JIS from the decoded text, not taken from the raw bytes.
      push(VmValue::of_str(e ? encode_sjis(e->text) : Bytes{}));
      return vm_ok();
    }
    case 6: {
      QUOREL_TRY(const BacklogEntry* e, entry_at());
      push_int(e != nullptr && e->voice.has_value() ? 1 : 0);
      return vm_ok();
    }
    case 7: {
      QUOREL_TRY(const BacklogEntry* e, entry_at());
      push(VmValue::of_str(e != nullptr && e->voice ? encode_sjis(*e->voice) : Bytes{}));
      return vm_ok();
    }
    default:
      // Unknown sub-commands are counted and otherwise ignored; they are never an error.
      count_unhandled(kBackLogCategory, subcmd);
      return vm_ok();
  }
}

}  // namespace quorel
