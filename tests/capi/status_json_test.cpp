// get_status_json: the document's keys, its capture texts in every state,
// the buffer rules; and flush writing the engine-state report to the log
// folder.
#include "capi/status_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "plugin_test_support.h"

namespace quorel {
namespace {

using Json = nlohmann::json;
using testing::booted_handle;
using testing::create_handle;
using testing::Handle;
using testing::PluginGame;

// Collects keys in the order items() gives them; for nlohmann::json's default object type that
// order is sorted by key bytes, which the key-order test depends on.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : object.items()) keys.push_back(k);
  return keys;
}

// The document through the slot, with a buffer of ample size.
Json status_of(const Handle& h) {
  // A 1 MiB buffer (1 << 20 = 1048576 bytes) is far larger than any document these tests produce.
  // The slot answers 1 on success and ends the text with a NUL, which is where parse stops
  // reading.
  std::vector<char> out(1 << 20);
  EXPECT_EQ(plugin_get_status_json(h.get(), out.data(), out.size()), 1);
  return Json::parse(out.data());
}

// Reads the whole file in binary mode; if the file cannot be opened the stream fails and the
// result is an empty string, which then fails the later parse check.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Ticks in steps of 1/60 s while the running total stays below seconds. The sum of 1/60 steps is
// rounded, so 1.0 may give 60 or 61 ticks.
void tick_seconds(const Handle& h, double seconds) {
  for (double t = 0; t < seconds; t += 1.0 / 60) plugin_tick(h.get(), 1.0 / 60);
}

// Drives status_capture directly from its five inputs, so no instance is needed for this test.
TEST(StatusJson, CaptureRowsInOrder) {
  using W = WaitState;
  struct Row {
    bool faulted;
    bool booted;
    bool paused;
    bool halted;
    WaitState wait;
    CaptureTexts want;
  };
  // Reading down the rows gives the order of precedence. A fault wins over everything and is the
  // only row whose safepoint is not tick_boundary. Next, not booted gives phase booting, with
  // status offline or, if paused, paused. Paused then gives status and phase paused even when
  // halted. Then either the halted flag or a Halted wait gives phase halted. Otherwise the wait
  // decides: Running gives running, and WaitKey or WaitTimer give waiting.
  const Row rows[] = {
      {true, true, true, true, W::Running{}, {"fault_cached", "fault_handler", "faulted"}},
      {false, false, false, true, W::Halted{}, {"offline", "tick_boundary", "booting"}},
      {false, false, true, false, W::Running{}, {"paused", "tick_boundary", "booting"}},
      {false, true, true, true, W::Halted{}, {"paused", "tick_boundary", "paused"}},
      {false, true, false, true, W::Running{}, {"ok", "tick_boundary", "halted"}},
      {false, true, false, false, W::Halted{}, {"ok", "tick_boundary", "halted"}},
      {false, true, false, false, W::Running{}, {"ok", "tick_boundary", "running"}},
      {false, true, false, false, W::WaitKey{}, {"ok", "tick_boundary", "waiting"}},
      {false,
       true,
       false,
       false,
       W::WaitTimer{1000, 250, true, false},
       {"ok", "tick_boundary", "waiting"}},
  };
  for (const Row& r : rows) {
    // The bools stream as 0 or 1 digits and the wait as its text, so a failing row can be told
    // apart from the others.
    EXPECT_EQ(status_capture(r.faulted, r.booted, r.paused, r.halted, r.wait), r.want)
        << r.faulted << r.booted << r.paused << r.halted << wait_state_text(r.wait);
  }
}

// Boots the sample game and runs one second of ticks so that counters such as audio frames and
// emitted texts are past zero before the document is read.
TEST(StatusJson, TopLevelAndStatsKeysInByteOrder) {
  PluginGame game;
  auto h = booted_handle(game);
  tick_seconds(*h, 1.0);
  const Json doc = status_of(*h);
  // The keys are in byte order: camelCase and snake_case keys sort together. 'engine' comes before
  // 'engineId' because it is a prefix of it, 'engineId' comes before 'engineSpecific' because 'I'
  // (0x49) < 'S' (0x53), and 'fast_forward' comes before 'faultContext' because 's' (0x73) < 'u'
  // (0x75).
  EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"abiVersion",
                                                    "active_choices",
                                                    "active_hit_hotspots",
                                                    "area_hotspot_entries",
                                                    "area_hotspots",
                                                    "audio_frames_mixed",
                                                    "audio_frames_rendered",
                                                    "auto_mode",
                                                    "backlog_open",
                                                    "boot_ok",
                                                    "capture",
                                                    "current_script",
                                                    "data",
                                                    "engine",
                                                    "engineId",
                                                    "engineSpecific",
                                                    "engineVariant",
                                                    "engineVersion",
                                                    "execution",
                                                    "fast_forward",
                                                    "faultContext",
                                                    "fps_measured",
                                                    "frame_generation",
                                                    "halted_by_exit",
                                                    "height",
                                                    "hide_ui",
                                                    "io",
                                                    "media",
                                                    "pc",
                                                    "proc_count",
                                                    "profile",
                                                    "schema",
                                                    "skip_mode",
                                                    "startup_script",
                                                    "stats",
                                                    "total_ticks",
                                                    "unhandled_syscalls",
                                                    "wait_state",
                                                    "width"}));
  // The stats object is a nested document whose keys are also in byte order.
  EXPECT_EQ(keys_of(doc["stats"]),
            (std::vector<std::string>{
                "audio_plays", "choices_shown", "fades_started", "images_loaded", "movies_loaded",
                "saves_loaded", "saves_written", "script_history", "scripts_loaded",
                "texts_emitted", "title_calls", "total_warnings", "warnings"}));
  EXPECT_EQ(doc["engine"], "quorel");
  EXPECT_EQ(doc["boot_ok"], true);
  EXPECT_EQ(doc["width"], 640);
  EXPECT_EQ(doc["height"], 480);
  EXPECT_EQ(doc["abiVersion"], 1);
  // Nothing ticks between the status call and these reads, so the document's counters must equal
  // the core's and the runtime's exactly.
  const EngineCore& core = h->core();
  // frame_generation and execution.frameCount both report the same core counter, frame_sequence.
  EXPECT_EQ(doc["frame_generation"], core.frame_sequence);
  EXPECT_EQ(doc["execution"]["frameCount"], core.frame_sequence);
  EXPECT_EQ(doc["total_ticks"], core.tick_count);
  // audio_frames_rendered reports the runtime's audio_frames_mixed counter. The next check shows
  // that audio ran during the second of ticks.
  EXPECT_EQ(doc["audio_frames_rendered"], h->runtime().counters().audio_frames_mixed());
  EXPECT_GT(doc["audio_frames_rendered"].get<std::uint64_t>(), 0u);
  // profile repeats the engineVariant value.
  EXPECT_EQ(doc["profile"], doc["engineVariant"]);
  EXPECT_GE(doc["stats"]["texts_emitted"].get<std::uint64_t>(), 1u);
  EXPECT_EQ(doc["stats"]["images_loaded"], 1);
}

// Follows one instance from creation through backgrounding, boot, waiting, running and halting. At
// each step it checks the capture status, the safepoint and the execution phase, matching the
// precedence of the table test.
TEST(StatusJson, CaptureTextsAcrossTheLifeOfAnInstance) {
  PluginGame game;
  auto h = create_handle(game);
  const auto capture = [&](const Json& doc) {
    return std::vector<std::string>{doc["capture"]["status"], doc["capture"]["safepoint"],
                                    doc["execution"]["phase"]};
  };
  Json doc = status_of(*h);
  EXPECT_EQ(capture(doc), (std::vector<std::string>{"offline", "tick_boundary", "booting"}));
  // Before boot, boot_ok is false, and the capture reads offline with phase booting.
  EXPECT_EQ(doc["boot_ok"], false);

  // Backgrounding before boot pauses the instance: the status turns paused but the phase stays
  // booting. Foreground is restored before boot so that the boot runs unpaused.
  plugin_lifecycle(h->get(), QP_LIFECYCLE_BACKGROUND);
  EXPECT_EQ(capture(status_of(*h)),
            (std::vector<std::string>{"paused", "tick_boundary", "booting"}));
  plugin_lifecycle(h->get(), QP_LIFECYCLE_FOREGROUND);

  ASSERT_EQ(plugin_boot(h->get()), 0);
  tick_seconds(*h, 1.0);
  doc = status_of(*h);
  // After a second of ticks, the sample game's startup script waits for a key, and the current
  // script is still the startup one.
  EXPECT_EQ(capture(doc), (std::vector<std::string>{"ok", "tick_boundary", "waiting"}));
  EXPECT_EQ(doc["wait_state"], "WaitKey");
  EXPECT_EQ(doc["current_script"], doc["startup_script"]);

  // Backgrounding after boot moves the phase to paused as well as the status.
  plugin_lifecycle(h->get(), QP_LIFECYCLE_BACKGROUND);
  EXPECT_EQ(capture(status_of(*h)),
            (std::vector<std::string>{"paused", "tick_boundary", "paused"}));
  plugin_lifecycle(h->get(), QP_LIFECYCLE_FOREGROUND);

  {
    // The VM's wait state is written directly while holding the core's main_mutex. This reaches
    // the Running and Halted states, which the sample script does not enter during the test.
    std::lock_guard lock(h->core().main_mutex);
    h->runtime().vm.state.wait_state = WaitState::Running{};
  }
  EXPECT_EQ(capture(status_of(*h)), (std::vector<std::string>{"ok", "tick_boundary", "running"}));
  {
    std::lock_guard lock(h->core().main_mutex);
    h->runtime().vm.state.wait_state = WaitState::Halted{};
  }
  EXPECT_EQ(capture(status_of(*h)), (std::vector<std::string>{"ok", "tick_boundary", "halted"}));

  // The core's own halt (stop) counts as halted whatever the VM waits for.
  {
    std::lock_guard lock(h->core().main_mutex);
    h->runtime().vm.state.wait_state = WaitState::WaitKey{};
  }
  // The VM is first set back to WaitKey, so only plugin_stop can account for the halted phase
  // here; the status stays ok.
  plugin_stop(h->get());
  EXPECT_EQ(capture(status_of(*h)), (std::vector<std::string>{"ok", "tick_boundary", "halted"}));
}

TEST(StatusJson, AFaultIsCachedWithItsRedactedText) {
  PluginGame game;
  auto h = booted_handle(game);
  // The fault text includes a real path under the save root so that redaction shows: the document
  // replaces the root with <save>, leaving <save>/snapshot_001.json.
  const std::string save_file = (game.save().root() / "snapshot_001.json").string();
  {
    std::lock_guard lock(h->core().main_mutex);
    // record_fault is called while holding main_mutex, the same lock the test uses for the other
    // direct writes to core state.
    record_fault(h->core(), "cannot read " + save_file);
  }
  const Json doc = status_of(*h);
  EXPECT_EQ(doc["capture"]["status"], "fault_cached");
  EXPECT_EQ(doc["capture"]["safepoint"], "fault_handler");
  EXPECT_EQ(doc["execution"]["phase"], "faulted");
  // Once a fault is cached, boot_ok reads false even though this instance booted.
  EXPECT_EQ(doc["boot_ok"], false);
  EXPECT_EQ(doc["faultContext"]["lastErrorCode"], "runtime_fault");
  // The cached message adds the 'QUOREL runtime fault: ' prefix to the redacted text, and its code
  // is runtime_fault.
  EXPECT_EQ(doc["faultContext"]["lastErrorMessage"],
            "QUOREL runtime fault: cannot read <save>/snapshot_001.json");
  // The host's own error text is the fault as it stands.
  EXPECT_NE(std::string(plugin_last_error(h->get())).find(save_file), std::string::npos);
}

// Finds the document's exact length, then checks the slot's answers for buffers one byte short,
// exactly right, null and zero-sized, and for a null instance.
TEST(StatusJson, BufferMustHoldTheDocumentAndItsNul) {
  PluginGame game;
  auto h = booted_handle(game);
  std::vector<char> big(1 << 20);
  ASSERT_EQ(plugin_get_status_json(h->get(), big.data(), big.size()), 1);
  // strlen gives the length without the NUL, so a buffer of length bytes is exactly one short.
  const std::size_t length = std::strlen(big.data());

  // The document does not change between calls when nothing ticks, apart
  // from its clock; the clock's digits keep their count.
  std::vector<char> exact(length, '#');
  // A buffer of exactly the document's length has no room for the NUL, so the slot answers -2. The
  // '#' fill then shows that no byte was written.
  EXPECT_EQ(plugin_get_status_json(h->get(), exact.data(), exact.size()), -2);
  EXPECT_EQ(std::string(exact.begin(), exact.end()), std::string(length, '#'));
  std::vector<char> one_more(length + 1, '#');
  // One more byte is enough: the slot answers 1 and the NUL lands in the last byte.
  EXPECT_EQ(plugin_get_status_json(h->get(), one_more.data(), one_more.size()), 1);
  EXPECT_EQ(one_more.back(), '\0');
  // Parsing with exceptions off (third argument false) turns a malformed document into a discarded
  // value, so the test fails on is_object instead of throwing.
  EXPECT_TRUE(Json::parse(one_more.data(), nullptr, false).is_object());

  // A null buffer or a zero size answers -2, as a buffer that is too small does; a null instance
  // answers -1.
  EXPECT_EQ(plugin_get_status_json(h->get(), nullptr, big.size()), -2);
  EXPECT_EQ(plugin_get_status_json(h->get(), big.data(), 0), -2);
  EXPECT_EQ(plugin_get_status_json(nullptr, big.data(), big.size()), -1);
}

// JSON has no number for NaN or infinity, so the document reports null for them, while a finite
// rate such as 59.5 appears as it is.
TEST(StatusJson, FpsThatIsNotFiniteIsNull) {
  PluginGame game;
  auto h = booted_handle(game);
  const double rates[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(), 59.5};
  for (const double rate : rates) {
    {
      std::lock_guard lock(h->core().main_mutex);
      // fps is written while holding main_mutex, and the status call that follows does not tick,
      // so the value written is the value read.
      h->core().fps = rate;
    }
    const Json fps = status_of(*h)["fps_measured"];
    if (std::isfinite(rate)) {
      EXPECT_EQ(fps, rate);
    } else {
      EXPECT_TRUE(fps.is_null()) << rate;
    }
  }
}

// The measured rate is the frames of a window of at least half a second
// over the window's length, both read off the platform's clock.
TEST(StatusJson, FpsFiguresFromThePlatformClock) {
  using namespace std::chrono_literals;
  PluginGame game;
  // A manual clock replaces the clock of the system platform; it moves only through the advance
  // calls below, so each rate is an exact quotient.
  auto clock = std::make_shared<ManualClock>(7s);
  Platform platform = system_platform();
  platform.clock = clock;
  auto h = booted_handle(game, platform);
  // Moves the clock by step before each tick. Each tick passes 0.01 s, but the rates below follow
  // the clock's steps and not that delta.
  const auto fps_after = [&](std::chrono::nanoseconds step, int ticks) {
    for (int i = 0; i < ticks; ++i) {
      clock->advance(step);
      EXPECT_EQ(plugin_tick(h->get(), 0.01), 1);
    }
    return status_of(*h)["fps_measured"];
  };
  // With no window closed yet, the rate reads 0.
  EXPECT_EQ(fps_after(0ns, 0), 0.0);
  EXPECT_EQ(fps_after(100ms, 4), 0.0);  // 0.4 s: the window is still open
  // The fifth tick at 100 ms steps brings the window to 0.5 s, closing it: 5 frames / 0.5 s = 10.
  EXPECT_EQ(fps_after(100ms, 1), 10.0);  // 5 frames in 0.5 s
  // A new window holds one frame after 0.4 s, still under half a second, so the last closed rate
  // of 10 stands.
  EXPECT_EQ(fps_after(400ms, 1), 10.0);
  EXPECT_EQ(fps_after(400ms, 1), 2.5);  // 2 frames in 0.8 s
  EXPECT_EQ(fps_after(1250ms, 1), 0.8);  // 1 frame in 1.25 s
  // Ticks of a paused engine are no frames.
  set_paused(h->core(), true);
  // Ten paused ticks cover a whole second of clock time but count no frames, so the last rate of
  // 0.8 remains.
  EXPECT_EQ(fps_after(100ms, 10), 0.8);
}

// Puts an unhandled call, a choice wait, a hit region and an area table into the runtime while
// holding the lock, then checks how each one shows in the document.
TEST(StatusJson, ChoicesHotspotsAndUnhandledCalls) {
  PluginGame game;
  auto h = booted_handle(game);
  {
    std::lock_guard lock(h->core().main_mutex);
    Runtime& rt = h->runtime();
    // One unhandled call with the values 5 and -1 appears under the key '0x05:-1' with count 1.
    // The same map appears in faultContext.unimplementedOps.
    rt.vm.state.count_unhandled(5, -1);
    // A choice wait in group -100 with two entries gives the text WaitSelect(group=-100,count=2)
    // and lists each choice_id with its label; media.choiceCount repeats the count.
    rt.vm.state.wait_state = WaitState::WaitSelect{-100, {{1, "Walk on"}, {2, "Rest here"}}};
    HitRegion r;
    r.x = 10;
    r.y = 10;
    r.width = 5;
    r.height = 4;
    r.visible = true;
    // A single visible 5 by 4 region at (10, 10) is expected to be reported as the point [12,12].
    rt.host->screens.choice_regions = {r};
    // The area table is changed through edit(). An entry for map menu.area is expected both as the
    // bare point [5,5] and as an entry that names its map.
    rt.host->scene.area_tables.edit()["menu.area"] = {{0, 0, 0, 10, 10}};
  }
  const Json doc = status_of(*h);
  EXPECT_EQ(doc["unhandled_syscalls"], Json::parse(R"({"0x05:-1":1})"));
  EXPECT_EQ(doc["faultContext"]["unimplementedOps"], Json::parse(R"({"0x05:-1":1})"));
  EXPECT_EQ(doc["wait_state"], "WaitSelect(group=-100,count=2)");
  EXPECT_EQ(doc["active_choices"], Json::parse(R"([{"choice_id":1,"label":"Walk on"},)"
                                               R"({"choice_id":2,"label":"Rest here"}])"));
  EXPECT_EQ(doc["media"]["choiceCount"], 2);
  EXPECT_EQ(doc["active_hit_hotspots"], Json::parse("[[12,12]]"));
  EXPECT_EQ(doc["area_hotspots"], Json::parse("[[5,5]]"));
  EXPECT_EQ(doc["area_hotspot_entries"], Json::parse(R"([{"map":"menu.area","x":5,"y":5}])"));
}

TEST(StatusJson, FlushWritesTheEngineStateReportToTheLogFolder) {
  PluginGame game;
  // The log folder lies under the save root. log_root has to outlive plugin_create, because
  // config.log_dir keeps only its c_str pointer.
  const std::filesystem::path log_dir = game.save().root() / "logs" / "engine";
  const std::string log_root = log_dir.string();
  QpPluginConfig config = game.config();
  config.log_dir = log_root.c_str();
  // The handle is built here rather than through create_handle, because log_dir must be set in the
  // config before create.
  Handle h(plugin_create(&config, nullptr));
  ASSERT_TRUE(h);
  ASSERT_EQ(plugin_boot(h.get()), 0);
  tick_seconds(h, 0.5);
  // flush answers 0 and writes the engine-state report as JSON to quorel_log.log in the log
  // folder.
  EXPECT_EQ(plugin_flush(h.get()), 0);
  const std::string text = file_text(log_dir / "quorel_log.log");
  const Json report = Json::parse(text, nullptr, false);
  ASSERT_TRUE(report.is_object()) << text.substr(0, 200);
  // The report carries the schema name and the engine version as fixed strings.
  EXPECT_EQ(report["schema"], "quillpath.engine_state.v1");
  EXPECT_EQ(report["engineVersion"], "0.1.0");
  // The report carries the same core keys as the status document.
  for (const char* key :
       {"abiVersion", "capture", "data", "engineId", "engineSpecific", "engineVariant", "execution",
        "faultContext", "io", "media", "frame_generation", "current_script", "pc", "wait_state",
        "halted_by_exit", "width", "height"}) {
    EXPECT_TRUE(report.contains(key)) << key;
  }
  EXPECT_EQ(report["capture"]["status"], "ok");
  // One entry per archive the sample game mounts.
  EXPECT_EQ(report["io"]["mountedArchives"].size(),
            instance_of(h.get())->core->runtime->host->files.assets.archives().size());
  EXPECT_FALSE(report["io"]["mountedArchives"].empty());
  // Game paths never appear in the report.
  EXPECT_EQ(text.find(game.game().root().string()), std::string::npos);
  EXPECT_EQ(text.find(game.save().root().string()), std::string::npos);

  // Without a log folder flush writes only the read-message file.
  auto plain = booted_handle(game);
  // The first instance's report is deleted first, so its absence afterwards shows that the plain
  // instance wrote nothing there.
  std::filesystem::remove(log_dir / "quorel_log.log");
  EXPECT_EQ(plugin_flush(plain->get()), 0);
  EXPECT_FALSE(std::filesystem::exists(log_dir / "quorel_log.log"));
}

}  // namespace
}  // namespace quorel
