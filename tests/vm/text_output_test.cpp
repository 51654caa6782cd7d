/*
 * Tests how emit_text lays text out in the message box held in sysvars 42–45, starting from the
 * cursor in 46–47. It covers line breaks and kinsoku for CP932 and UTF-8, the TextEvent it records
 * and sends to the host, measure-only runs, pending page clears, page wrap, and the backlog fed by
 * text instructions and the 0x17 family. set_box prepares the sysvars, emit calls emit_text
 * directly, and placed reduces the recorded events to bytes and position. With font 22, a
 * full-width character advances 22 and a half-width one 11.
 */
#include <gtest/gtest.h>

#include "encoding/encoding.h"
#include "vm/vm_rig.h"

namespace quorel::testing {
namespace {

constexpr std::string_view kA = "\x82\xa0";      // full-width letter
constexpr std::string_view kComma = "\x81\x41";  // closing: never starts a line
constexpr std::string_view kOpen = "\x81\x75";   // opening bracket: never ends a line

// The default box is 40..600 across and 100..580 down.
struct Box {
  std::int32_t left = 40, top = 100, right = 600, bottom = 580;
};

// 800x600 screen, font 22, pitch 22, spacing 0, recording off.
void set_box(Rig& r, Box b, std::int32_t x, std::int32_t y) {
  // Sysvars 30–32 are the font size, pitch and spacing, 42–45 are the box edges, and 46–47 are the
  // cursor x and y. Sysvar 50 is left alone, so recording stays off.
  auto& sv = r.vm.state.sysvars;
  sv[30] = I(22);
  sv[31] = I(22);
  sv[32] = I(0);
  sv[42] = I(b.left);
  sv[43] = I(b.top);
  sv[44] = I(b.right);
  sv[45] = I(b.bottom);
  sv[46] = I(x);
  sv[47] = I(y);
}

struct Placed {
  std::string raw;
  std::int32_t x, y;
  bool operator==(const Placed&) const = default;
};

// Only TextEvents are kept, in order, each as its raw CP932 bytes and the cursor it was drawn at.
std::vector<Placed> placed(const RecordingHost& h) {
  std::vector<Placed> out;
  for (const TextEvent& e : h.calls_of<TextEvent>()) {
    out.push_back({std::string(e.raw_cp932.begin(), e.raw_cp932.end()), e.cursor_x, e.cursor_y});
  }
  return out;
}

void emit(Rig& r, std::string_view bytes, bool full = true) {
  r.vm.emit_text(as_bytes(bytes), full, r.host);
}

std::string cat(std::string_view a, std::string_view b) { return std::string(a) + std::string(b); }

// Worked examples for the default box with right edge 600: a full-width character at 590 would end
// at 612, so it moves to (40, 222) and the cursor ends at 62. A closing comma hangs past the edge
// instead. An opening bracket needs room for itself and one more character, so 570 + 44 = 614
// moves it while 550 + 44 = 594 keeps it. Each line becomes its own TextEvent. With left and right
// both 0 the edge comes from the screen, and 760 fits where 770 breaks.
TEST(TextLayout, LineBreaksAndKinsoku) {
  struct Case {
    const char* name;
    Box box;
    std::int32_t x;
    std::string text;
    std::vector<Placed> pieces;
    std::int32_t end_x, end_y;
  };
  const Case cases[] = {
      {"passes the edge: next line",
       {},
       590,
       std::string(kA),
       {{std::string(kA), 40, 222}},
       62,
       222},
      {"closing mark hangs",
       {},
       590,
       std::string(kComma),
       {{std::string(kComma), 590, 200}},
       612,
       200},
      {"second character breaks",
       {},
       568,
       cat(kA, kA),
       {{std::string(kA), 568, 200}, {std::string(kA), 40, 222}},
       62,
       222},
      {"opening bracket without room moves on",
       {},
       570,
       std::string(kOpen),
       {{std::string(kOpen), 40, 222}},
       62,
       222},
      {"opening bracket with room stays",
       {},
       550,
       std::string(kOpen),
       {{std::string(kOpen), 550, 200}},
       572,
       200},
      {"half-width advance", {}, 100, "ab", {{"ab", 100, 200}}, 122, 200},
      {"empty box uses the screen edge",
       {0, 100, 0, 580},
       770,
       std::string(kA),
       {{std::string(kA), 0, 222}},
       22,
       222},
      {"empty box edge not passed",
       {0, 100, 0, 580},
       760,
       std::string(kA),
       {{std::string(kA), 760, 200}},
       782,
       200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    set_box(r, c.box, c.x, 200);
    emit(r, c.text, true);
    EXPECT_EQ(placed(r.host), c.pieces);
    EXPECT_EQ(r.vm.state.sysvars[46], I(c.end_x));
    EXPECT_EQ(r.vm.state.sysvars[47], I(c.end_y));
  }
}

// With UTF-8 text the comma is classed by its Unicode value and hangs at 590 just as the CP932
// comma does.
TEST(TextLayout, UnicodeKinsokuForOtherEncodings) {
  Rig r;
  r.vm.state.text_encoding = TextEncoding::Utf8;
  set_box(r, {}, 590, 200);
  emit(r, "\xef\xbc\x8c");  // full-width comma: no-break-before only on the Unicode side
  EXPECT_EQ(placed(r.host), (std::vector<Placed>{{"\xef\xbc\x8c", 590, 200}}));
}

// Sysvar 35 supplies the colour and 48 the message id. A font size of 0 is reported as 1. Even
// with full false the event is both sent and kept in text_events, with text decoded to UTF-8.
TEST(TextLayout, EventCarriesSysvars) {
  Rig r;
  set_box(r, {}, 50, 200);
  r.vm.state.sysvars[35] = I(0x123456);
  r.vm.state.sysvars[48] = I(9);
  r.vm.state.sysvars[30] = I(0);  // counts as 1
  emit(r, kA, false);
  const auto events = r.host.calls_of<TextEvent>();
  ASSERT_EQ(events.size(), 1u);
  TextEvent e;
  e.text = "\xe3\x81\x82";
  e.raw_cp932 = {0x82, 0xa0};
  e.msg_id = 9;
  e.cursor_x = 50;
  e.cursor_y = 200;
  e.font_size = 1;
  e.color_rgb = 0x123456;
  e.box_left = 40;
  e.box_top = 100;
  e.box_right = 600;
  e.box_bottom = 580;
  EXPECT_EQ(events[0], e);
  EXPECT_EQ(r.vm.state.text_events, std::vector<TextEvent>{e});
}

// With the top bit of sysvar 50 set, only the cursor advances (100 + 2 × 22 = 144). Nothing is
// sent, no event or backlog text is recorded, and the pending clear stays set.
TEST(TextLayout, MeasureOnlyMovesCursorOnly) {
  Rig r;
  set_box(r, {}, 100, 200);
  r.vm.state.sysvars[50] = I(static_cast<std::int32_t>(0x80000180u));
  r.vm.state.backlog.push_back({});
  r.vm.state.pending_text_clear = true;
  emit(r, cat(kA, kA));
  EXPECT_EQ(r.vm.state.sysvars[46], I(144));
  EXPECT_TRUE(r.host.calls.empty());
  EXPECT_TRUE(r.vm.state.text_events.empty());
  EXPECT_EQ(r.vm.state.backlog[0], BacklogEntry{});
  EXPECT_TRUE(r.vm.state.pending_text_clear);
}

// A pending clear is consumed in every block. In a whole-screen box, text continues at the cursor.
// In a smaller box the layer named by sysvar 49 is filled first and text restarts at the box
// corner. When that sysvar is 0 only the text event is sent.
TEST(TextLayout, PendingClear) {
  {
    Rig r;  // the box is the whole screen: continue at the cursor
    set_box(r, {0, 0, 800, 600}, 300, 200);
    r.vm.state.sysvars[49] = I(3);
    r.vm.state.pending_text_clear = true;
    emit(r, kA);
    EXPECT_FALSE(r.vm.state.pending_text_clear);
    EXPECT_EQ(placed(r.host), (std::vector<Placed>{{std::string(kA), 300, 200}}));
  }
  {
    Rig r;  // a message box: new page at its corner, text layer cleared first
    set_box(r, {40, 400, 760, 580}, 300, 450);
    r.vm.state.sysvars[49] = I(3);
    r.vm.state.pending_text_clear = true;
    emit(r, kA);
    EXPECT_FALSE(r.vm.state.pending_text_clear);
    ASSERT_EQ(r.host.calls.size(), 2u);
    EXPECT_EQ(
        r.host.calls[0],
        (fixtures::HostCall{LayerCommand{LayerCommand::FillRect{0, 0, 4096, 4096, 3, 0, true}}}));
    EXPECT_EQ(placed(r.host), (std::vector<Placed>{{std::string(kA), 40, 400}}));
  }
  {
    Rig r;  // no layer clear for target layer 0
    set_box(r, {40, 400, 760, 580}, 300, 450);
    r.vm.state.pending_text_clear = true;
    emit(r, kA);
    EXPECT_EQ(r.host.calls.size(), 1u);
  }
}

// The cursor at y 570 leaves no room for a 22-pixel line above 580. So even with no characters it
// is rewritten to the corner (40, 400), and because layer 0 is the target nothing is sent.
TEST(TextLayout, EmptyTextStillWritesCursor) {
  Rig r;
  set_box(r, {40, 400, 760, 580}, 300, 570);
  emit(r, "");
  EXPECT_TRUE(r.host.calls.empty());
  EXPECT_EQ(r.vm.state.sysvars[46], I(40));
  EXPECT_EQ(r.vm.state.sysvars[47], I(400));
}

// Both characters land in one piece at the top corner after the fill on layer 2.
TEST(TextLayout, FullBoxWrapsToTopAsNewPage) {
  Rig r;
  set_box(r, {40, 400, 600, 450}, 590, 420);
  r.vm.state.sysvars[49] = I(2);
  r.vm.state.text_events.push_back(TextEvent{});  // from the previous page
  emit(r, cat(kA, kA));
  // The first character passes the edge; the next line (442 + 22 > 450)
  // does not fit, so the text starts a new page at the box's top.
  EXPECT_EQ(placed(r.host), (std::vector<Placed>{{cat(kA, kA), 40, 400}}));
  EXPECT_EQ(r.host.calls_of<LayerCommand>(),
            (std::vector<LayerCommand>{{LayerCommand::FillRect{0, 0, 4096, 4096, 2, 0, true}}}));
  EXPECT_EQ(r.vm.state.text_events.size(), 1u);  // the previous page was dropped
}

// Once a new page starts, only its event remains. After that, 300 more half-width emits stop the
// list growing at kTextEventsKept.
TEST(TextLayout, NewPageDropsEarlierEvents) {
  Rig r;
  set_box(r, {40, 400, 760, 580}, 300, 450);
  emit(r, kA);
  emit(r, kA);
  EXPECT_EQ(r.vm.state.text_events.size(), 2u);
  r.vm.state.pending_text_clear = true;
  emit(r, kA);
  EXPECT_EQ(r.vm.state.text_events.size(), 1u);
  for (int i = 0; i < 300; ++i) emit(r, "a", false);
  EXPECT_EQ(r.vm.state.text_events.size(), kTextEventsKept);
}

// Recording is on through 0x80 in sysvar 50. A text instruction adds 0x0A before its bytes, an
// ascii one adds 0x0B, raw text adds no marker, and a newline adds 0x1B and "\n". The entry stays
// open, and 0x100 is set in sysvar 50 while the low bits are kept.
TEST(Backlog, TextInstructionsRecordWithMarkers) {
  Rig r;
  MesAssembler a;
  a.text(kA).ascii("b").raw_text(kA).newline(1).op(OpKind::Ret);
  r.start(a);
  set_box(r, {}, 100, 200);
  r.vm.state.sysvars[50] = I(87 | 0x80);
  ASSERT_EQ(r.run_error(), "");
  ASSERT_EQ(r.vm.state.backlog.size(), 1u);
  const BacklogEntry& e = r.vm.state.backlog[0];
  EXPECT_EQ(e.raw_bytes, (Bytes{0x0A, 0x82, 0xa0, 0x0B, 'b', 0x82, 0xa0, 0x1B}));
  EXPECT_EQ(e.text,
            "\xe3\x81\x82"
            "b"
            "\xe3\x81\x82"
            "\n");
  EXPECT_FALSE(e.closed);
  EXPECT_EQ(r.vm.state.sysvars[50], I(87 | 0x80 | 0x100));
}

// Without the recording bit in sysvar 50 no entry is kept, yet the text is still sent.
TEST(Backlog, RecordingOffKeepsNothing) {
  Rig r;
  MesAssembler a;
  a.text(kA).op(OpKind::Ret);
  r.start(a);
  ASSERT_EQ(r.run_error(), "");
  EXPECT_TRUE(r.vm.state.backlog.empty());
  EXPECT_EQ(r.host.calls_of<TextEvent>().size(), 1u);
}

// Sub 2 opens an entry and "Hi" is recorded after a 0x0B marker. Sub 3 closes it with a 0 byte and
// ends the line, and sub 2 then opens a second entry. Sub 4 pushes 1, sub 5 gives "Hi" for index 0
// and "" for 7, and subs 6 and 7 give 0 and "" for an entry with no voice. Sub 9 is only counted,
// as (23, 9).
TEST(Backlog, CloseAndReadBack) {
  Rig r;
  MesAssembler a;
  a.syscall(0x17, 2)
      .ascii("Hi")
      .syscall(0x17, 3)
      .syscall(0x17, 2)
      .syscall(0x17, 4)
      .push_int(0)
      .syscall(0x17, 5)
      .push_int(7)
      .syscall(0x17, 5)
      .push_int(0)
      .syscall(0x17, 6)
      .push_int(0)
      .syscall(0x17, 7)
      .syscall(0x17, 9)
      .op(OpKind::Ret);
  r.start(a);
  set_box(r, {}, 100, 200);
  r.vm.state.sysvars[50] = I(0x80);
  ASSERT_EQ(r.run_error(), "");
  ASSERT_EQ(r.vm.state.backlog.size(), 2u);
  EXPECT_TRUE(r.vm.state.backlog[0].closed);
  EXPECT_EQ(r.vm.state.backlog[0].raw_bytes, (Bytes{0x0B, 'H', 'i', 0}));
  EXPECT_FALSE(r.vm.state.backlog[1].closed);
  EXPECT_EQ(r.stack(), (std::vector<VmValue>{I(1), S("Hi"), S(""), I(0), S("")}));
  // Sub 3 ended the line: the cursor went back to the box's left edge.
  EXPECT_EQ(r.vm.state.sysvars[46], I(40));
  EXPECT_EQ(r.vm.state.sysvars[47], I(222));
  EXPECT_EQ(r.vm.state.unhandled_syscalls,
            (std::map<std::pair<std::int32_t, std::int32_t>, std::uint64_t>{{{23, 9}, 1}}));
}

// For the entry with a voice, sub 6 answers 1 and sub 7 the file name. For index -1, sub 6 answers
// 0.
TEST(Backlog, VoiceQueries) {
  Rig r;
  r.vm.state.backlog = {BacklogEntry{{}, "x", std::string("v01.ogg"), true}};
  MesAssembler a;
  a.push_int(0).syscall(0x17, 6).push_int(0).syscall(0x17, 7).push_int(-1).syscall(0x17, 6).op(
      OpKind::Ret);
  r.start(a);
  ASSERT_EQ(r.run_error(), "");
  EXPECT_EQ(r.stack(), (std::vector<VmValue>{I(1), S("v01.ogg"), I(0)}));
}

// A cap of 2 trims the five entries to the newest two, while 9 keeps all five. A negative or str
// cap is stored as 0, meaning unbounded. The newest entry always stays last.
TEST(Backlog, CapacityRules) {
  struct Case {
    const char* name;
    VmValue cap;
    std::uint64_t capacity;
    std::size_t kept;
  };
  const Case cases[] = {
      {"trims to newest", I(2), 2, 2},
      {"larger keeps all", I(9), 9, 5},
      {"negative is unbounded", I(-1), 0, 5},
      {"str is unbounded", S("3"), 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    for (int i = 0; i < 5; ++i) {
      r.vm.state.backlog.push_back(BacklogEntry{{}, std::to_string(i), std::nullopt, true});
    }
    r.stack() = {c.cap};
    ASSERT_TRUE(r.vm.cfunc_backlog(0, 0));
    EXPECT_EQ(r.vm.state.backlog_capacity, c.capacity);
    ASSERT_EQ(r.vm.state.backlog.size(), c.kept);
    EXPECT_EQ(r.vm.state.backlog.back().text, "4");
  }
}

// At capacity 2, opening drops the oldest entry, "a", and appends a default entry.
TEST(Backlog, OpeningDropsOldestAtCapacity) {
  Rig r;
  r.vm.state.backlog_capacity = 2;
  r.vm.state.sysvars[50] = I(0x80);
  r.vm.state.backlog = {BacklogEntry{{}, "a", std::nullopt, true},
                        BacklogEntry{{}, "b", std::nullopt, true}};
  r.vm.backlog_open_entry();
  ASSERT_EQ(r.vm.state.backlog.size(), 2u);
  EXPECT_EQ(r.vm.state.backlog[0].text, "b");
  EXPECT_EQ(r.vm.state.backlog[1], BacklogEntry{});
}

// Sub 1 empties the backlog. On an empty stack each popping sub-command fails with its own label
// and shows the pc it was given as +0x4.
TEST(Backlog, ClearAndUnderflowLabels) {
  Rig r;
  r.vm.state.backlog.resize(3);
  ASSERT_TRUE(r.vm.cfunc_backlog(1, 0));
  EXPECT_TRUE(r.vm.state.backlog.empty());
  r.vm.state.script_name = "m.mes";
  for (const auto& [sub, label] :
       {std::pair{0, "CFuncBackLog(0).cap"}, std::pair{5, "CFuncBackLog(5).idx"},
        std::pair{6, "CFuncBackLog(6).idx"}, std::pair{7, "CFuncBackLog(7).idx"}}) {
    auto res = r.vm.cfunc_backlog(sub, 4);
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().message(),
              std::string("evaluation stack underflow at m.mes+0x4 (") + label + ")");
  }
}

}  // namespace
}  // namespace quorel::testing
