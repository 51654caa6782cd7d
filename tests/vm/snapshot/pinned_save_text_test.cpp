// Save texts pinned byte for byte: what a slot written today holds must be
// what every later build writes for the same state, and reads back. The
// refusals of bad texts keep their exact wording and byte offsets.
#include <gtest/gtest.h>

#include "fixtures/snapshot/host_snapshot_fixtures.h"
#include "fixtures/snapshot/vm_state_fixtures.h"
#include "read_helpers.h"
#include "runtime/slot_snapshot/runtime_save_snapshot.h"
#include "vm/snapshot/vm_records_json.h"

namespace quorel {
namespace {

using testing::read_whole;

// Builds the value that kRichSnapshot pins: the sample VM state plus the sample host part. The
// write test and the read test both compare against it. Any change to either fixture changes the
// pinned bytes and every byte offset in the refusal table.
RuntimeSaveSnapshot rich_snapshot() {
  RuntimeSaveSnapshot snap;
  snap.state = fixtures::sample_vm_state();
  snap.host = fixtures::sample_host_snapshot();
  return snap;
}

// The sample VM state and the sample host part, as written when the format
// was fixed.
constexpr std::string_view kRichSnapshot =
    R"({"version":1,"state":{"profile":"VarneEngineReview","gen1_movie_v0":false,)"
    R"("text_encoding":"Cp1251","screen_width":800,"screen_height":600,)"
    R"("script_name":"start.mes","pc":4660,"eval_stack":[{"Int":-1},{"Str":[130,160]}],)"
    R"("call_stack":[{"kind":"Procedure","script_name":"lib.mes","return_pc":77,)"
    R"("locals":[{"Int":3}]}],"procs":{"-1":{"proc_id":-1,"script_name":"lib.mes","start_pc":5,)"
    R"("end_pc":6,"arg_count":0},"10":{"proc_id":10,"script_name":"lib.mes","start_pc":100,)"
    R"("end_pc":200,"arg_count":2}},"active_menu_group":3,"menu_groups":{"-5":[],)"
    R"("3":[{"choice_id":1,"script_name":"menu.mes","start_pc":10,"end_pc":20,)"
    R"("label":"Go left"},{"choice_id":2,"script_name":"menu.mes","start_pc":20,"end_pc":30,)"
    R"("label":"Go right"}]},"flag8":[0,1,255],"flag16":[0,65535],"sysvars":[{"Int":5},)"
    R"({"Str":[130,160]}],"globals":[{"Int":7}],"locals":[{"Str":[]}],"mem_buf":[9,8,7],)"
    R"("file_buf":[1],"backlog_capacity":64,"backlog":[{"raw_bytes":[72,105],"text":"Hi",)"
    R"("voice":null,"closed":true},{"raw_bytes":[],"text":")"
    "\xE3\x81\x82"
    R"(","voice":"v001.ogg",)"
    R"("closed":false}],"one_mes":{"bytes":[129,0]},)"
    R"("save_metadata":{"records":{"4294901760":[{"Str":[115,116,97,114,116,46,109,101,115]},)"
    R"({"Int":12},{"Int":1}]}},"rng_state":11400714819323198485,"current_line":42,)"
    R"("wait_state":{"WaitEffect":{"kind":{"AnimeSlot":{"bank":0,"slot":2}}}},)"
    R"("halted_by_exit":false,"text_events":[{"text":"Hi","raw_cp932":[72,105],)"
    R"("is_fullwidth":false,"is_newline":false,"msg_id":4,"target_layer":2,"cursor_x":10,)"
    R"("cursor_y":20,"font_size":24,"color_rgb":16777215,"box_left":0,"box_top":0,)"
    R"("box_right":640,"box_bottom":480}],"unhandled_syscalls":[[[-1,5],1],[[3,1],2]],)"
    R"("varne_111_step":{"a":4,"b":-3},"movepanel_step":{"panel":18446744073709551615},)"
    R"("fob_schedule_step":9,"pending_text_clear":true},"host":{"layer0_png_b64":"AAAA",)"
    R"("active_text_layer":18446744073709551614,"text_layer_png_b64":"QkJC",)"
    R"("text_box_rect":[10,20,-5,7],"pre_text_layer0_png_b64":"Q0ND",)"
    R"("char_active_png_b64":"RERE","char_active_visible":true,"sprites_visible":{"-3":true,)"
    R"("5":false},"screen_curtain_visible":true,"screen_curtain_color":[1,2,3,4],)"
    R"("screen_curtain_alpha":200,"active_page":{"raw_text":"Aoi: \"hello\"\n\\ world",)"
    R"("speaker":"Aoi","canonical_body":"hello world","target_layer":3,"font_size":22.5,)"
    R"("color_rgba":[255,254,0,128],"box_left":-1,"box_top":2,"box_right":640,"box_bottom":480,)"
    R"("text_bounds":[4,5,6,7],"last_cursor_y":99,"last_msg_id":-7,)"
    R"("line_breaks":18446744073709551615},"current_dialogue":")"
    "\xE3\x81\x82"
    R"( line","recent_lines":["first",)"
    R"("","third\t"],"map3d":{"map_name":"town.3dm","grid_x":4,"grid_y":-2,"dir":3,)"
    R"("height_offset":0.25,"pitch_deg":-12.5,"time_of_day_code":2,"speed_scale":1.5,)"
    R"("move_mode":1,"active_roam":true,"render_enabled":true,"visible_over_2d":false,)"
    R"("cell_walkable_overrides":[[1,2,true],[-3,4,false]]},"active_audio":[{"bus":"Voice",)"
    R"("channel":3,"filename":"v001","looping":true},{"bus":"Music","channel":-1,)"
    R"("filename":"bgm01","looping":false}]}})";

// Compares the whole text, so any change in member order, spacing, number form or string escaping
// fails here. For example, the unsigned maximum 18446744073709551615 must be written as full
// digits, and the quotes, newline and backslash in raw_text must be written as the escapes shown.
TEST(PinnedSaveText, RichSnapshotIsWrittenByteForByte) {
  EXPECT_EQ(rich_snapshot().to_json(), kRichSnapshot);
}

// Reads the same text two ways. The full reader must rebuild rich_snapshot exactly. VmSnapshot
// must accept the envelope even though it carries a host member, and it keeps only the state.
TEST(PinnedSaveText, PinnedRichSnapshotReadsBack) {
  const auto snap = RuntimeSaveSnapshot::from_json(as_bytes(kRichSnapshot));
  // ASSERT rather than EXPECT, so the dereference below runs only when the read succeeds; the
  // printed detail carries the reader's byte offset.
  ASSERT_TRUE(snap) << snap.error().detail;
  EXPECT_EQ(*snap, rich_snapshot());
  const auto vm_only = VmSnapshot::from_json(as_bytes(kRichSnapshot));
  ASSERT_TRUE(vm_only);
  EXPECT_EQ(vm_only->state, fixtures::sample_vm_state());
}

// Each wait-state and effect variant, in the form the writer gives it.
TEST(PinnedSaveText, EveryWaitVariantIsWrittenAndReadAsPinned) {
  // Unit variants are written as bare strings. Variants with data are written as one-member
  // objects whose value holds the named fields. The WaitTimer row uses 4294967295 to pin that
  // elapsed_ms keeps the full unsigned 32-bit range.
  const struct {
    WaitState wait;
    std::string_view text;
  } rows[] = {
      {WaitState::Running{}, R"("Running")"},
      {WaitState::WaitKey{}, R"("WaitKey")"},
      {WaitState::WaitSelect{-100, {{1, "Yes"}, {2, "No"}}},
       R"({"WaitSelect":{"group_id":-100,"choices":[{"choice_id":1,"label":"Yes"},)"
       R"({"choice_id":2,"label":"No"}]}})"},
      {WaitState::WaitTimer{250, 4294967295u, true, false},
       R"({"WaitTimer":{"duration_ms":250,"elapsed_ms":4294967295,"skippable":true,)"
       R"("pump_anim":false}})"},
      {WaitState::WaitEffect{EffectWaitKind::ScreenFade{}},
       R"({"WaitEffect":{"kind":"ScreenFade"}})"},
      {WaitState::WaitEffect{EffectWaitKind::Transition{}},
       R"({"WaitEffect":{"kind":"Transition"}})"},
      {WaitState::WaitEffect{EffectWaitKind::AnimeSlot{-1, 7}},
       R"({"WaitEffect":{"kind":{"AnimeSlot":{"bank":-1,"slot":7}}}})"},
      {WaitState::WaitEffect{EffectWaitKind::AnimeAll{}}, R"({"WaitEffect":{"kind":"AnimeAll"}})"},
      {WaitState::WaitEffect{EffectWaitKind::Custom{-9}},
       R"({"WaitEffect":{"kind":{"Custom":-9}}})"},
      {WaitState::WaitMovie{}, R"("WaitMovie")"},
      {WaitState::WaitVoice{3}, R"({"WaitVoice":{"channel":3}})"},
      {WaitState::Wait3DMap{}, R"("Wait3DMap")"},
      {WaitState::Yield{}, R"("Yield")"},
      {WaitState::Halted{}, R"("Halted")"},
  };
  // Checks both directions for each row: the writer must give the pinned text, and reading that
  // text as a whole must give the value back. Streaming row.text labels the failing row.
  for (const auto& row : rows) {
    EXPECT_EQ(testing::write_with(write_wait_state_json, row.wait), row.text);
    EXPECT_EQ(read_whole(row.text, read_wait_state_json), row.wait) << row.text;
  }
}

// Older writers and hand-made saves: records in array form, keys in another
// order, defaulted fields left out.
TEST(PinnedSaveText, ArrayFormsAndReorderedKeysReadAsPinned) {
  // A VmState in its 28-element array form, in the object's field order, with the five trailing
  // fields left out. Nested records mix forms: the call frame, procedure, menu choice, first
  // backlog entry and text event are arrays. The second backlog entry is an object with its keys
  // reordered, and the metadata and WaitTimer use their array forms.
  constexpr std::string_view kState =
      R"(["QuorelGen1",true,"Gbk",320,240,"a.mes",5,[{"Int":1}],)"
      R"([["LibraryLoad","b.mes",9,[{"Str":[65]}]]],{"4":[4,"b.mes",1,2,0]},-2,)"
      R"({"-2":[[1,"c.mes",3,4,"L"]]},[1],[2],[],[{"Int":-3}],[],[5],[],8,)"
      R"([[[104],"h",null,false],{"closed":true,"voice":"v","text":"","raw_bytes":[]}],)"
      R"({"bytes":[1]},[{"7":[]}],11,12,{"WaitTimer":[1,2,false,true]},true,)"
      R"([["t",[116],false,true,1,2,3,4]]])";
  // Starting from the minimal state makes every field the text omits or leaves empty compare
  // against the minimal fixture's value. The assignments below follow the array's elements in
  // order.
  VmState want = fixtures::minimal_vm_state();
  want.profile = EngineProfile::QuorelGen1;
  want.gen1_movie_v0 = true;
  want.text_encoding = TextEncoding::Gbk;
  want.screen_width = 320;
  want.screen_height = 240;
  want.script_name = "a.mes";
  want.pc = 5;
  want.eval_stack = {VmValue::of_int(1)};
  want.call_stack.push_back(
      {CallKind::LibraryLoad, "b.mes", 9, {VmValue::of_str(std::string_view("A"))}});
  want.procs[4] = {4, "b.mes", 1, 2, 0};
  want.active_menu_group = -2;
  want.menu_groups[-2] = {{1, "c.mes", 3, 4, "L"}};
  want.flag8 = {1};
  want.flag16 = {2};
  want.globals = {VmValue::of_int(-3)};
  want.mem_buf = {5};
  want.backlog_capacity = 8;
  // The array form of a backlog entry takes raw_bytes, text, voice and closed in that order. The
  // second entry, in object form, shows that key order does not matter there.
  want.backlog.push_back({{104}, "h", std::nullopt, false});
  want.backlog.push_back({{}, "", std::string("v"), true});
  want.one_mes.bytes = {1};
  // The metadata array [{"7":[]}] holds only the records map: one record under key 7 with no
  // values.
  want.save_metadata.records[7] = {};
  want.rng_state = 11;
  want.current_line = 12;
  want.wait_state = WaitState::WaitTimer{1, 2, false, true};
  want.halted_by_exit = true;
  // The text event array gives only the first eight fields, text through cursor_y. Font size,
  // colour and box bounds keep their TextEvent defaults, so a short array is read with its tail
  // defaulted.
  TextEvent e;
  e.text = "t";
  e.raw_cp932 = {116};
  e.is_newline = true;
  e.msg_id = 1;
  e.target_layer = 2;
  e.cursor_x = 3;
  e.cursor_y = 4;
  want.text_events.push_back(e);
  // read_whole also refuses anything but whitespace after the value.
  EXPECT_EQ(read_whole(kState, read_vm_state_json), want);

  // An envelope with its members out of order and the host part as a positional array that follows
  // the object's field order. The active_page array has 14 elements: raw_text "r", speaker null,
  // canonical_body "c", target_layer 1, font_size 12.5, the colour, four box values, text_bounds
  // null, last_cursor_y 3, last_msg_id 4 and line_breaks 5. The checks below confirm these.
  const std::string envelope = R"({"host":[null,2,null,[1,2,3,4],null,null,true,{"1":false},)"
                               R"(true,[9,8,7,6],5,["r",null,"c",1,12.5,[1,2,3,4],0,0,10,10,)"
                               R"(null,3,4,5],"d",["x"],[null,1,2,3,0.5,1,2,1.5,0,true,true,)"
                               R"(false,[[0,0,false]]],[["Music",1,"bgm",true]]],)"
                               R"("state":)" +
                               std::string(kState) + R"(,"version":1})";
  const auto snap = RuntimeSaveSnapshot::from_json(as_bytes(envelope));
  ASSERT_TRUE(snap) << snap.error().detail;
  EXPECT_EQ(snap->state, want);
  ASSERT_TRUE(snap->host);
  const HostRuntimeSnapshot& h = *snap->host;
  // Spot checks by position in the host array: the second element gives active_text_layer, the
  // fourth gives text_box_rect and the eleventh gives screen_curtain_alpha.
  EXPECT_EQ(h.active_text_layer, 2u);
  EXPECT_EQ(h.text_box_rect, (SavedRect{1, 2, 3, 4}));
  EXPECT_TRUE(h.char_active_visible);
  EXPECT_EQ(h.sprites_visible, (std::map<std::int32_t, bool>{{1, false}}));
  EXPECT_EQ(h.screen_curtain_color, (SavedColor{9, 8, 7, 6}));
  EXPECT_EQ(h.screen_curtain_alpha, 5);
  ASSERT_TRUE(h.active_page);
  EXPECT_EQ(h.active_page->raw_text, "r");
  EXPECT_EQ(h.active_page->font_size, 12.5f);
  EXPECT_EQ(h.active_page->box_bottom, 10);
  EXPECT_EQ(h.active_page->line_breaks, 5u);
  EXPECT_EQ(h.current_dialogue, "d");
  // The map3d array leads with null for map_name and ends with a single walkable override.
  EXPECT_EQ(h.map3d.map_name, std::nullopt);
  EXPECT_EQ(h.map3d.cell_walkable_overrides, (std::vector<CellOverride>{{0, 0, false}}));
  EXPECT_EQ(h.active_audio, (std::vector<SavedAudioTrack>{{AudioBus::Music, 1, "bgm", true}}));
}

// The wording and offset of each refusal, as a slot load reports it.
TEST(PinnedSaveText, RefusalsKeepTheirTexts) {
  // Every row edits a fresh copy of the pinned text, so each offset is counted in that row's text
  // alone, from zero at the first byte. Changing kRichSnapshot shifts every offset that lies after
  // the change.
  const std::string rich(kRichSnapshot);
  // Replaces only the first occurrence of from. If from no longer occurs in the pinned text, the
  // EXPECT_NE flags the row; otherwise the unchanged text would load and fail the ASSERT_FALSE
  // with a misleading message.
  auto swap = [&](std::string_view from, std::string_view to) {
    std::string text = rich;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  // Offsets point at the start of the offending value. In the first row, {"version": is 11 bytes
  // long, so the -1 begins at byte 11. A missing element is reported where the array ends: "[1]"
  // gives byte 3, its length. The trailing x gives 2876, the length of the pinned text.
  const struct {
    std::string text;
    std::string_view detail;
  } rows[] = {
      {swap(R"("version":1,)", R"("version":-1,)"), "integer out of range at byte 11"},
      {swap(R"("profile":"VarneEngineReview")", R"("profile":"Other")"),
       "unknown variant at byte 39"},
      {swap(R"("proc_id":10)", R"("proc_id":"10")"), "expected a number at byte 421"},
      {swap(R"({"Int":-1})", R"({"Int":-1,"Str":[]})"),
       "variant object with a second member at byte 204"},
      {swap(R"("eval_stack":[{"Int")", R"("eval_stack":[{"Num")"),
       "unknown value variant at byte 195"},
      {swap(R"("kind":"Procedure")", R"("kind":"Jump")"), "unknown variant at byte 246"},
      {swap(R"("closed":true})", R"("closed":1})"), "expected true or false at byte 958"},
      {swap(R"("script_name":"menu.mes","start_pc":10,)", R"()"),
       "missing key \"script_name\" at byte 587"},
      {swap(R"("menu_groups":{"-5":[])", R"("menu_groups":{"-5":{})"),
       "expected an array at byte 534"},
      {swap(R"("flag16":[0,65535])", R"("flag16":[0,65536])"), "integer out of range at byte 745"},
      {swap(R"("records":{"4294901760")", R"("records":{"4294967296")"),
       "invalid integer key at byte 1098"},
      {swap(R"({"bank":0,"slot":2})", R"({"bank":0})"), "missing key \"slot\" at byte 1276"},
      {swap(R"("unhandled_syscalls":[[[-1,5],1])", R"("unhandled_syscalls":[[[-1,5]])"),
       "expected [[category,subcmd],count] at byte 1583"},
      {swap(R"({"panel":18446744073709551615})", R"({"panel":-1})"),
       "integer out of range at byte 1655"},
      {swap(R"("pending_text_clear":true})",
            R"("pending_text_clear":true,"pending_text_clear":false})"),
       "duplicate key \"pending_text_clear\" at byte 1746"},
      {swap(R"("text_events":[{"text":"Hi")", R"("text_events":[{"text":5)"),
       "expected a string at byte 1335"},
      {swap(R"("state":{"profile")", R"("state":5,"x":{"profile")"),
       "expected a VM state record at byte 21"},
      {swap(R"("text_box_rect":[10,20,-5,7])", R"("text_box_rect":[10,20,-5])"),
       "fixed group too short at byte 1853"},
      {swap(R"("sprites_visible":{"-3":true)", R"("sprites_visible":{"-3":1)"),
       "expected true or false at byte 1969"},
      {swap(R"("screen_curtain_alpha":200)", R"("screen_curtain_alpha":256)"),
       "integer out of range at byte 2071"},
      {swap(R"("color_rgba":[255,254,0,128])", R"("color_rgba":[255,254,0,128,0])"),
       "fixed group too long at byte 2237"},
      {swap(R"("font_size":22.5)", R"("font_size":"big")"), "expected a number at byte 2204"},
      {swap(R"("canonical_body":"hello world",)", R"()"),
       "missing key \"canonical_body\" at byte 2361"},
      {swap(R"("map_name":"town.3dm")", R"("map_name":7)"), "expected a string at byte 2481"},
      {swap(R"([[1,2,true])", R"([[1,2])"), "fixed group too short at byte 2712"},
      {swap(R"("bus":"Voice")", R"("bus":"Radio")"), "unknown variant at byte 2763"},
      {swap(R"("looping":false}])", R"("looping":false,"looping":true}])"),
       "duplicate key \"looping\" at byte 2883"},
      {swap(R"("active_page":{"raw_text")", R"("active_page":["raw_text")"),
       "expected ',' or ']' at byte 2100"},
      {swap(R"("host":{)", R"("host":{"layer0_png_b64":1,)"), "expected a string at byte 1751"},
      {"5", "expected a snapshot object or array at byte 0"},
      {"[1]", "missing element \"state\" at byte 3"},
      {std::string(kRichSnapshot) + "x", "unexpected data after the document at byte 2876"},
  };
  // Every refusal here must be a Serialization error, unlike the InvalidSaveData that VmSnapshot
  // reports for an unsupported version. ASSERT_FALSE ends the row before error() is read on an
  // unexpected success.
  for (const auto& row : rows) {
    const auto snap = RuntimeSaveSnapshot::from_json(as_bytes(row.text));
    ASSERT_FALSE(snap) << row.detail;
    EXPECT_EQ(snap.error().kind, VmError::Kind::Serialization);
    EXPECT_EQ(snap.error().detail, row.detail);
  }
}

}  // namespace
}  // namespace quorel
