/*
 * Checks the diagnostic snapshot helpers and `build_inspect_snapshot`. The helpers covered are the
 * text forms of wait states and unhandled-call keys, bank summaries (digest, integer count,
 * non-zero count, samples), hotspot centres from hit regions and area tables, and archive names
 * taken relative to the game root. The helper cases feed literal values and compare exact results.
 * The runtime cases build a game with `TestGame` and `MesAssembler`, then open it and optionally
 * boot and tick it. They then overwrite VM and host fields directly before taking the snapshot, so
 * each expectation follows from the state present at the moment `build_inspect_snapshot` is
 * called.
 */
#include "runtime/diagnostic_snapshot.h"

#include <gtest/gtest.h>

#include <climits>

#include "common/fnv1a.h"
#include "runtime_test_support.h"
#include "support/runtime_test_access.h"

namespace quorel {
namespace {

using fixtures::MesAssembler;
using testing::script_bytes;
using testing::TestGame;

// Each wait-state variant maps to one fixed text. `WaitSelect` shows only its group and option
// count, not the option texts. `WaitTimer` prints its second field, a slash, then its first field.
// The fourth `WaitTimer` field differs between the two timer rows yet never shows in the text.
TEST(InspectSnapshot, WaitStateTexts) {
  using W = WaitState;
  // The second timer row uses 4000000000, which is past the signed 32-bit range, so its text shows
  // the first field printed as an unsigned number.
  const std::pair<WaitState, std::string> rows[] = {
      {W::Running{}, "Running"},
      {W::WaitKey{}, "WaitKey"},
      {W::WaitSelect{-100, {{1, "a"}, {2, "b"}}}, "WaitSelect(group=-100,count=2)"},
      {W::WaitSelect{-100, {{1, "a"}, {2, "b"}, {3, "c"}}}, "WaitSelect(group=-100,count=3)"},
      {W::WaitTimer{1000, 250, true, false}, "WaitTimer(250/1000ms,skip=true)"},
      {W::WaitTimer{4000000000u, 0, false, true}, "WaitTimer(0/4000000000ms,skip=false)"},
      {W::WaitEffect{EffectWaitKind::ScreenFade{}}, "WaitEffect(ScreenFade)"},
      {W::WaitEffect{EffectWaitKind::Transition{}}, "WaitEffect(Transition)"},
      {W::WaitEffect{EffectWaitKind::AnimeAll{}}, "WaitEffect(AnimeAll)"},
      {W::WaitEffect{EffectWaitKind::AnimeSlot{1, 2}},
       "WaitEffect(AnimeSlot { bank: 1, slot: 2 })"},
      {W::WaitEffect{EffectWaitKind::Custom{-7}}, "WaitEffect(Custom(-7))"},
      {W::WaitMovie{}, "WaitMovie"},
      {W::WaitVoice{2}, "WaitVoice(ch=2)"},
      {W::Wait3DMap{}, "Wait3DMap"},
      {W::Yield{}, "Yield"},
      {W::Halted{}, "Halted"},
  };
  for (const auto& [wait, text] : rows) EXPECT_EQ(wait_state_text(wait), text);
}

// An unhandled-call key is the call number in lowercase hex, padded to at least two digits, then a
// colon and the second value in signed decimal. For example, (0x1f0, 3) gives "0x1f0:3" with no
// extra padding.
TEST(InspectSnapshot, UnhandledCallKeys) {
  EXPECT_EQ(unhandled_syscall_key(5, -1), "0x05:-1");
  EXPECT_EQ(unhandled_syscall_key(0x1f0, 3), "0x1f0:3");
  EXPECT_EQ(unhandled_syscall_key(0, 0), "0x00:0");
  // A negative call number prints as its 32-bit unsigned pattern, not with a minus sign.
  EXPECT_EQ(unhandled_syscall_key(-1, 2), "0xffffffff:2");
}

// Every empty bank, whatever its type, gives the same digest and zero counts. The "count" column
// counts integer entries only, so a global holding text adds nothing to it.
TEST(InspectSnapshot, BankDigestsOfTheWorkedValues) {
  const auto text3 = VmValue::of_str(std::string_view("abc"));
  struct Row {
    const char* what;
    BankSummary bank;
    const char* digest;
    std::uint64_t count;
    std::uint64_t non_zero;
  };
  // `flag16` banks take 16-bit values, so this one-element array is passed where the byte banks
  // take `Bytes`.
  const std::uint16_t flag16[] = {0x1234};
  // The two text rows, "abc" and "xyz", share a digest, so a text's characters never reach the
  // digest; only its length does.
  const Row rows[] = {
      {"empty flag8", summarize_flag8({}), "cbf29ce484222325", 0, 0},
      {"empty flag16", summarize_flag16({}), "cbf29ce484222325", 0, 0},
      {"empty globals", summarize_globals({}), "cbf29ce484222325", 0, 0},
      {"flag8 {1}", summarize_flag8(Bytes{1}), "af63bc4c8601b62c", 1, 1},
      {"flag16 {0x1234}", summarize_flag16(flag16), "07ee9e07b4b1c883", 1, 1},
      {"globals {1}", summarize_globals(std::vector{VmValue::of_int(1)}), "44c1a3d0cef62cbe", 1, 1},
      // A text counts by its length alone and is not an integer entry.
      {"globals {text of 3}", summarize_globals(std::vector{text3}), "b7fd70c7aa7db49f", 0, 0},
      {"globals {other text of 3}",
       summarize_globals(std::vector{VmValue::of_str(std::string_view("xyz"))}), "b7fd70c7aa7db49f",
       0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.bank.digest, r.digest) << r.what;
    EXPECT_EQ(r.bank.count, r.count) << r.what;
    EXPECT_EQ(r.bank.non_zero, r.non_zero) << r.what;
  }
  // Zeros are bytes of the digest: a bank of zeros is not the empty bank.
  const BankSummary zeros = summarize_flag8(Bytes(16, 0));
  EXPECT_EQ(zeros.count, 16u);
  EXPECT_EQ(zeros.non_zero, 0u);
  EXPECT_TRUE(zeros.samples.empty());
  EXPECT_EQ(zeros.digest, digest_hex(fnv1a64(Bytes(16, 0))));
  EXPECT_NE(zeros.digest, "cbf29ce484222325");
}

// Entry i*3 holds i+1, giving 100 non-zero bytes at indexes 0, 3, …, 297. Only the first 64 by
// index are sampled: index 63*3 = 189 holding 64 is the last one, and index 192 holding 65 is left
// out. The sample map is then ordered by its decimal key texts, not by index.
TEST(InspectSnapshot, SamplesHoldTheFirst64NonZeroEntriesKeyedByDecimalText) {
  Bytes bank(300, 0);
  // The `static_cast` keeps values 1..100 inside a byte; no entry wraps to zero.
  for (std::size_t i = 0; i < 100; ++i) bank[i * 3] = static_cast<std::uint8_t>(i + 1);
  const BankSummary s = summarize_flag8(bank);
  EXPECT_EQ(s.non_zero, 100u);
  ASSERT_EQ(s.samples.size(), 64u);
  EXPECT_EQ(s.samples.at("0"), 1);
  EXPECT_EQ(s.samples.at("189"), 64);  // the 64th non-zero entry
  EXPECT_FALSE(s.samples.contains("192"));
  // Byte order of the key texts: "102" comes before "12" and "3".
  std::vector<std::string> keys;
  // Keys come out in map order, which is byte order of the texts.
  for (const auto& [k, v] : s.samples) keys.push_back(k);
  EXPECT_EQ(keys[0], "0");
  // Among the sampled indexes starting with "1", "102" is the smallest text because '0' sorts
  // before every other digit; no index equals 1 or 10.
  EXPECT_EQ(keys[1], "102");

  // Globals sample integers only.
  std::vector<VmValue> globals(5);
  globals[1] = VmValue::of_str(std::string_view("t"));
  globals[3] = VmValue::of_int(-9);
  const BankSummary g = summarize_globals(globals);
  EXPECT_EQ(g.count, 4u);
  EXPECT_EQ(g.non_zero, 1u);
  EXPECT_EQ(g.samples, (SampleMap{{"3", -9}}));
}

// A centre is x + width/2 and y + height/2, so every visible point here has y = 100 + 10/2 = 105.
// Regions that are hidden or have zero width give no point. A negative width still gives a point,
// using C++ truncating division.
TEST(InspectSnapshot, HotspotCentres) {
  // Builds a region at y 100 with height 10; only x, width and visibility vary per row.
  const auto region = [](std::int32_t x, std::int32_t w, bool visible) {
    HitRegion r;
    r.x = x;
    r.y = 100;
    r.width = w;
    r.height = 10;
    r.visible = visible;
    return r;
  };
  const std::vector<HitRegion> regions = {
      region(10, 5, true),              // 10 + 2
      region(10, -3, true),             // -3 / 2 truncates to -1
      region(10, 0, true),              // no area
      region(10, 8, false),             // hidden
      region(INT32_MAX - 1, 10, true),  // stays at the end of the range
  };
  // The last region gives (INT32_MAX - 1) + 5, which would overflow; the result is held at
  // INT32_MAX instead of wrapping.
  const std::vector<HotspotPoint> want = {{12, 105}, {9, 105}, {INT32_MAX, 105}};
  EXPECT_EQ(hotspot_centres(regions), want);
}

// Each area entry gives the midpoint of its second and fourth fields as x and of its third and
// fifth as y; the first field plays no part here. "amenu.area" and "start.area" are visited before
// the remaining tables even though "Title.area" and "bmap.area" sort ahead of them. For
// start.area, (-10 + 11) / 2 truncates to 0.
TEST(InspectSnapshot, AreaHotspotsVisitTitleAndMenuTablesFirst) {
  // The single entry of "main.area" below, with midpoint (5, 10).
  const AreaEntry counting{0, 0, 0, 10, 20};
  std::map<std::string, std::vector<AreaEntry>> tables = {
      {"bmap.area", {{0, 2, 2, 4, 4}}},
      {"amenu.area", {{0, 0, 0, 10, 20}, {0, 5, 0, 5, 9}}},  // x1 = x2: no point
      {"start.area", {{0, -10, -10, 11, 10}}},
      {"Title.area", {{0, 100, 100, 200, 300}}},  // the match is case-sensitive
  };
  const std::vector<AreaHotspotEntry> want = {
      {"amenu.area", 5, 10}, {"start.area", 0, 0}, {"Title.area", 150, 200}, {"bmap.area", 3, 3}};
  // Second pass in key order too: "Title.area" sorts before "bmap.area".
  EXPECT_EQ(area_hotspots(tables), want);

  // Entry i spans x 2i..2i+2 and y 0..2, so its point is (2i + 1, 1).
  std::vector<AreaEntry> many;
  for (std::int32_t i = 0; i < 70; ++i) many.push_back({0, i * 2, 0, i * 2 + 2, 2});
  // Seventy z.area points plus one main.area point exceed the cap of 64 points. Main's point comes
  // first and then the first 63 of z.area, so the last one is i = 62, at x = 125.
  const auto points = area_hotspots({{"z.area", many}, {"main.area", {counting}}});
  ASSERT_EQ(points.size(), 64u);
  EXPECT_EQ(points.front(), (AreaHotspotEntry{"main.area", 5, 10}));
  EXPECT_EQ(points[1], (AreaHotspotEntry{"z.area", 1, 1}));
  EXPECT_EQ(points.back(), (AreaHotspotEntry{"z.area", 125, 1}));  // the 63rd of z.area

  // The midpoint of coordinates near the end of the range does not wrap.
  const auto edge = area_hotspots({{"e.area", {{0, INT32_MAX - 2, 0, INT32_MAX, 2}}}});
  ASSERT_EQ(edge.size(), 1u);
  EXPECT_EQ(edge[0].x, INT32_MAX - 1);
}

// No path gives "memory.arc". A path under the root gives its relative form with forward slashes,
// whether or not the root ends in a slash. A path outside the root gives just its file name. Paths
// whose last component is "/" or ".." have no usable file name and also give "memory.arc".
TEST(InspectSnapshot, MountedArchiveNames) {
  const std::filesystem::path root = "/games/one";
  const std::filesystem::path sub = "/games/one/sub/data.arc";
  const std::filesystem::path outside = "/games/extra/x.arc";
  const std::filesystem::path top = "/";
  const std::filesystem::path parent = "/games/one/..";
  const std::filesystem::path root_slash = "/games/one/";
  EXPECT_EQ(mounted_archive_name(nullptr, root), "memory.arc");
  EXPECT_EQ(mounted_archive_name(&sub, root), "sub/data.arc");
  EXPECT_EQ(mounted_archive_name(&sub, root_slash), "sub/data.arc");
  EXPECT_EQ(mounted_archive_name(&outside, root), "x.arc");
  EXPECT_EQ(mounted_archive_name(&top, root), "memory.arc");
  EXPECT_EQ(mounted_archive_name(&parent, "/elsewhere"), "memory.arc");
  // The 0xff byte is not valid UTF-8; the name comes back with the three bytes expected here in
  // its place rather than the raw byte.
  const std::filesystem::path odd = std::string("/x/b\xff.arc");
  EXPECT_EQ(mounted_archive_name(&odd, root), "b\xef\xbf\xbd.arc");
}

// An opened but unbooted runtime already knows its startup script from the game folder. It has no
// current script, no frames, no stack values, no trace and no steps, and it reports the "Running"
// wait text. Layer 0 is listed and visible from the start.
TEST(InspectSnapshot, BeforeBootNothingRunsYet) {
  TestGame g;
  g.game.write("start.mes", script_bytes([](MesAssembler& a) { a.push_int(1); }));
  auto rt = g.open();
  const InspectSnapshot s = build_inspect_snapshot(*rt);
  EXPECT_EQ(s.startup_script, "start.mes");
  EXPECT_EQ(s.current_script, "");
  EXPECT_TRUE(s.call_frames.empty());
  EXPECT_TRUE(s.eval_stack_top.empty());
  EXPECT_TRUE(s.trace.empty());
  EXPECT_EQ(s.step_count, 0u);
  EXPECT_EQ(s.wait_state, "Running");
  ASSERT_FALSE(s.layers.empty());
  EXPECT_EQ(s.layers[0].index, 0u);
  EXPECT_TRUE(s.layers[0].visible);
}

// Boots and ticks once so the click-wait call leaves the VM in `WaitKey`. The test then overwrites
// the stacks, banks, counters, layers and UI switches by hand. Each expectation below therefore
// traces one of those edits through the snapshot's caps, name normalisation and counting rules.
TEST(InspectSnapshot, CopiesPositionStacksBanksAndMediaOfARunningGame) {
  TestGame g;
  g.game.write("start.mes", script_bytes([](MesAssembler& a) {
                 a.args({0}).syscall(0x1F, 0);  // a click wait
               }));
  // The archive sits in a subfolder and is named by the ini's data section. The ini lines end in
  // CRLF, so the ini reader must accept them.
  g.game.write_arc("sub/data.arc", ArchiveLayout::QuorelFixed272Be,
                   {fixtures::plain_entry("00.dat", Bytes{1, 2})});
  g.game.write_text("quorel.ini", "[data]\r\nfile=sub/data.arc\r\n");
  auto rt = g.open();
  ASSERT_TRUE(rt->boot());
  rt->tick(1.0 / 60);
  VmState& vm = rt->vm.state;
  // Forty frames exceed the 32 the snapshot keeps. Each name starts with "./" and uses a
  // backslash, which the snapshot turns into "sub/fN.mes".
  for (int i = 0; i < 40; ++i) {
    vm.call_stack.push_back({CallKind::Procedure,
                             "./sub\\f" + std::to_string(i) + ".mes",
                             static_cast<std::uint64_t>(i),
                             {}});
  }
  // Nine values, from deepest to topmost: 7, "abcd", then 100..106. The top 8 therefore start at
  // "abcd" and end at 106.
  vm.eval_stack = {VmValue::of_int(7), VmValue::of_str(std::string_view("abcd"))};
  for (int i = 0; i < 7; ++i) vm.eval_stack.push_back(VmValue::of_int(100 + i));
  vm.flag8 = Bytes{0, 3, 0};
  vm.flag16 = {0, 0, 0x1234};
  vm.globals = {VmValue::of_int(1), VmValue::of_str(std::string_view("abc"))};
  // Twelve system variables: index 2 holds -1, index 10 holds 5, index 11 holds text. The expected
  // samples list "10" before "2" because keys sort as text.
  vm.sysvars.assign(12, VmValue());
  vm.sysvars[11] = VmValue::of_str(std::string_view("x"));
  vm.sysvars[10] = VmValue::of_int(5);
  vm.sysvars[2] = VmValue::of_int(-1);
  // Locals 0, "yy", 4: the integer count is 2 because a zero integer still counts, and the text
  // count is 1.
  vm.locals = {VmValue::of_int(0), VmValue::of_str(std::string_view("yy")), VmValue::of_int(4)};
  // `mem_buf` {1} must give the same digest as the flag8 {1} row in the bank digest test.
  vm.mem_buf = Bytes{1};
  // The second 0x1f0:3 record makes that key's count 2, while 0x05:-1 stays at 1.
  vm.count_unhandled(5, -1);
  vm.count_unhandled(0x1f0, 3);
  vm.count_unhandled(0x1f0, 3);
  // Misses keep their record order, and a miss recorded without a kind keeps `nullopt`.
  rt->host->files.assets.record_miss(std::nullopt, "bg/missing.akb");
  rt->host->files.assets.record_miss(ResourceKind::Voice, "v01.ogg");
  rt->host->scene.sprites_visible.edit()[0] = false;  // layer 0 is shown whatever the switch says
  ASSERT_TRUE(rt->host->scene.layers.set_layer(3, Surface(4, 2)));
  rt->host->scene.sprites_visible.edit()[3] = false;
  // Layers 1 and 2 are never set and do not appear in the snapshot; only layers 0, 3 and 4 are
  // listed.
  ASSERT_TRUE(rt->host->scene.layers.set_layer(4, Surface(1, 1)));
  // The movie name is normalised the same way as the frame names: the leading "./" is dropped and
  // the backslash becomes a slash.
  rt->host->movie.loaded_name = "./movie\\op.mov";
  // Hiding the window is what makes `hide_ui` true, and holding skip is what makes `fast_forward`
  // true. Neither sets `skip_mode` or `auto_mode`.
  rt->host->screens.set_window_hidden(true);
  RuntimeTestAccess::set_skip_held(*rt, true);

  const InspectSnapshot s = build_inspect_snapshot(*rt);
  EXPECT_EQ(s.current_script, "start.mes");
  EXPECT_EQ(s.wait_state, "WaitKey");
  EXPECT_GT(s.step_count, 0u);
  ASSERT_FALSE(s.trace.empty());
  EXPECT_EQ(s.trace.back().script_name, "start.mes");
  EXPECT_EQ(s.stats.script_history, std::deque<std::string>{"start.mes"});
  EXPECT_EQ(s.stats.scripts_loaded, rt->host->stats.scripts_loaded);

  ASSERT_EQ(s.call_frames.size(), 32u);
  // The frames kept are indexes 8..39, and each `return_pc` is the index it was pushed with.
  EXPECT_EQ(s.call_frames.front().script, "sub/f8.mes");  // the newest 32, oldest first
  EXPECT_EQ(s.call_frames.front().return_pc, 8u);
  EXPECT_EQ(s.call_frames.back().script, "sub/f39.mes");
  EXPECT_EQ(s.call_frames.back().kind, "Procedure");

  // 7, "abcd", 100..106: the topmost 8 deepest first, a text by its length.
  EXPECT_EQ(s.eval_stack_depth, 9u);
  ASSERT_EQ(s.eval_stack_top.size(), 8u);
  EXPECT_TRUE(s.eval_stack_top.front().is_text);
  EXPECT_EQ(s.eval_stack_top.front().byte_len, 4u);
  EXPECT_FALSE(s.eval_stack_top.back().is_text);
  EXPECT_EQ(s.eval_stack_top.back().value, 106);

  EXPECT_EQ(s.flag8.samples, (SampleMap{{"1", 3}}));
  EXPECT_EQ(s.flag16.samples, (SampleMap{{"2", 0x1234}}));
  EXPECT_EQ(s.globals.digest, summarize_globals(vm.globals).digest);
  EXPECT_EQ(s.globals_text_count, 1u);
  // Index 11 holds text, so it is counted in `sysvar_text_count` rather than sampled.
  EXPECT_EQ(s.sysvar_samples, (SampleMap{{"10", 5}, {"2", -1}}));
  EXPECT_EQ(s.sysvar_text_count, 1u);
  EXPECT_EQ(s.locals_int_count, 2u);
  EXPECT_EQ(s.locals_text_count, 1u);
  EXPECT_EQ(s.mem_buf_digest, "af63bc4c8601b62c");
  EXPECT_EQ(s.mem_buf_len, 1u);
  // `file_buf` is never written, so its digest is the empty-bank one.
  EXPECT_EQ(s.file_buf_digest, "cbf29ce484222325");

  EXPECT_EQ(s.unhandled_syscalls,
            (std::map<std::string, std::uint64_t>{{"0x05:-1", 1}, {"0x1f0:3", 2}}));
  ASSERT_EQ(s.missing_assets.size(), 2u);
  EXPECT_EQ(s.missing_assets[0].name, "bg/missing.akb");
  EXPECT_EQ(s.missing_assets[0].kind, std::nullopt);
  EXPECT_EQ(s.missing_assets[1].kind, ResourceKind::Voice);
  ASSERT_EQ(s.archives.size(), 1u);
  EXPECT_EQ(s.archives[0].name, "sub/data.arc");
  EXPECT_EQ(s.archives[0].layout, "QuorelFixed272Be");
  EXPECT_EQ(s.archives[0].entry_count, 1u);
  // The archive's layout appears as the enum's name text, and its kind comes out as `Data`.
  EXPECT_EQ(s.archives[0].kind, ResourceKind::Data);

  std::vector<std::tuple<std::uint64_t, std::uint32_t, bool>> layers;
  for (const LayerSummary& l : s.layers) layers.emplace_back(l.index, l.width, l.visible);
  EXPECT_EQ(layers, (std::vector<std::tuple<std::uint64_t, std::uint32_t, bool>>{
                        {0, 800, true}, {3, 4, false}, {4, 1, true}}));
  EXPECT_EQ(s.movie.loaded_name, "movie/op.mov");
  EXPECT_EQ(s.width, rt->frame_width());
  EXPECT_EQ(s.frame_generation, rt->frame_generation());
  EXPECT_EQ(s.audio_frames_rendered, rt->counters().audio_frames_mixed());
  EXPECT_TRUE(s.hide_ui);
  EXPECT_TRUE(s.fast_forward);
  EXPECT_FALSE(s.skip_mode);
  EXPECT_FALSE(s.auto_mode);
}

// While the VM waits in `WaitSelect`, the snapshot copies the options and the centre of each
// visible choice region: (10 + 100/2, 20 + 30/2) = (60, 35). It also copies the points from the
// area tables, here (4/2, 6/2) = (2, 3), both as bare points and with their table name.
TEST(InspectSnapshot, ChoicesAndTheirRegionsAreCopiedOnlyWhileAChoiceWaits) {
  TestGame g;
  auto rt = g.open();
  ASSERT_TRUE(rt->boot());
  HitRegion r;
  r.x = 10;
  r.y = 20;
  r.width = 100;
  r.height = 30;
  r.visible = true;
  rt->host->screens.choice_regions = {r};
  rt->host->scene.area_tables.edit()["title.area"] = {{0, 0, 0, 4, 6}};
  rt->vm.state.wait_state = WaitState::WaitSelect{-100, {{5, "Go"}, {6, "Stay"}}};
  InspectSnapshot s = build_inspect_snapshot(*rt);
  EXPECT_EQ(s.wait_state, "WaitSelect(group=-100,count=2)");
  ASSERT_EQ(s.active_choices.size(), 2u);
  EXPECT_EQ(s.active_choices[1], (MenuChoiceInfo{6, "Stay"}));
  EXPECT_EQ(s.active_hit_hotspots, (std::vector<HotspotPoint>{{60, 35}}));
  EXPECT_EQ(s.area_hotspots, (std::vector<HotspotPoint>{{2, 3}}));
  EXPECT_EQ(s.area_hotspot_entries, (std::vector<AreaHotspotEntry>{{"title.area", 2, 3}}));

  // After the wait changes to `WaitKey`, the same runtime yields no choices even though
  // `choice_regions` is still set.
  rt->vm.state.wait_state = WaitState::WaitKey{};
  s = build_inspect_snapshot(*rt);
  EXPECT_TRUE(s.active_choices.empty());
}

}  // namespace
}  // namespace quorel
