/*
 * Checks the engine-state JSON report built by `build_engine_state`. It covers the report's
 * members, the capture texts, the execution and data sections, how fault text is redacted and cut,
 * the log, miss and archive lists, and the size cap in `apply_engine_state_cap`. Further cases
 * check the capture rows from `runtime_capture`, the pretty text from `engine_state_json`, and the
 * whole-file replacement done by `write_engine_state_file`. Most cases open a `TestGame`, edit VM
 * or host state directly, then read members of the returned JSON. `request_with` supplies fixed
 * capture texts and a frame count of 9, so any value equal to those came from the request rather
 * than the runtime.
 */
#include "runtime/engine_state_report.h"

#include <gtest/gtest.h>

#include "runtime/save_dir.h"
#include "runtime_test_support.h"
#include "vm/snapshot/vm_records_json.h"

namespace quorel {
namespace {

using fixtures::MesAssembler;
using Json = nlohmann::json;
using testing::script_bytes;
using testing::TestGame;

// nlohmann::json keeps object members in a `std::map`, so the keys come out in sorted order and
// the expected key lists are alphabetical.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : object.items()) keys.push_back(k);
  return keys;
}

// A request that reports "ok" at a tick boundary in the running phase at frame 9, with an optional
// fault text.
EngineStateRequest request_with(std::optional<std::string_view> fault = std::nullopt) {
  EngineStateRequest r;
  r.capture = {"ok", "tick_boundary", "running"};
  r.frame_count = 9;
  r.fault = fault;
  return r;
}

// Before boot, the execution section has null script and label, empty lists and zero steps. Its
// frame count and phase are copied straight from the request.
TEST(EngineStateReport, BeforeBoot) {
  TestGame g;
  g.game.write("start.mes", script_bytes([](MesAssembler& a) { a.push_int(1); }));
  auto rt = g.open();
  const Json report = build_engine_state(*rt, request_with());
  EXPECT_EQ(keys_of(report),
            (std::vector<std::string>{"abiVersion", "capture", "data", "engineId", "engineSpecific",
                                      "engineVariant", "engineVersion", "execution", "faultContext",
                                      "io", "media", "schema"}));
  EXPECT_EQ(report["schema"], "quillpath.engine_state.v1");
  EXPECT_EQ(report["engineId"], "quorel");
  EXPECT_EQ(report["engineVersion"], "0.1.0");
  EXPECT_EQ(report["engineVariant"], profile_name(rt->vm.state.profile));
  EXPECT_EQ(report["abiVersion"], 1);
  const Json& capture = report["capture"];
  EXPECT_EQ(keys_of(capture),
            (std::vector<std::string>{"safepoint", "status", "timestampMs", "truncated"}));
  EXPECT_EQ(capture["truncated"], false);
  // This only checks that the timestamp is a large millisecond count, not zero and not in seconds.
  EXPECT_GT(capture["timestampMs"].get<std::uint64_t>(), 1600000000000u);
  const Json& ex = report["execution"];
  EXPECT_TRUE(ex["activeScript"].is_null());
  EXPECT_TRUE(ex["activeLabel"].is_null());
  EXPECT_EQ(ex["callStack"], Json::array());
  EXPECT_EQ(ex["recentOps"], Json::array());
  EXPECT_EQ(ex["stepCount"], 0);
  EXPECT_EQ(ex["frameCount"], 9);
  EXPECT_EQ(ex["phase"], "running");
  EXPECT_EQ(report["data"]["redactionPolicy"], "safe_primitives_only");
  EXPECT_EQ(report["media"]["renderer"], "software");
  EXPECT_EQ(report["io"]["encoding"], "shift-jis");
  EXPECT_EQ(report["io"]["compatibilityProfile"], report["engineVariant"]);
  EXPECT_EQ(report["faultContext"]["lastErrorCode"], nullptr);
  EXPECT_EQ(report["faultContext"]["lastErrorMessage"], nullptr);
}

// A missing or empty fault gives null code and message; any other text gets the code
// "runtime_fault". The save root and game root are replaced by "<save>" and "<game>". The message
// is cut to at most 512 bytes without splitting a multibyte character.
TEST(EngineStateReport, FaultTextIsRedactedAndCut) {
  TestGame g;
  auto rt = g.open();
  const std::string save = g.save.root().string();
  const std::string game = g.game.root().string();
  // 510 'a's plus a three-byte character make 513 bytes. The character occupies bytes 510..512, so
  // a 512-byte cut would split it and the cut falls at 510 instead, dropping "tail" as well.
  const std::string long_text = std::string(510, 'a') + "\xe3\x81\x82" + "tail";
  struct Row {
    std::optional<std::string> fault;
    Json code;
    Json message;
  };
  const Row rows[] = {
      {std::nullopt, nullptr, nullptr},
      {"", nullptr, nullptr},
      {"cannot write " + save + "/snapshot_001.json", "runtime_fault",
       "cannot write <save>/snapshot_001.json"},
      {"bad " + game + "/mes.arc", "runtime_fault", "bad <game>/mes.arc"},
      // 512 bytes would split the three-byte character: cut before it.
      {long_text, "runtime_fault", std::string(510, 'a')},
  };
  for (const Row& r : rows) {
    // The `string_view` points into the row's string, which lives longer than the call that reads
    // it.
    const auto fault = r.fault ? std::optional<std::string_view>(*r.fault) : std::nullopt;
    const Json report = build_engine_state(*rt, request_with(fault));
    EXPECT_EQ(report["faultContext"]["lastErrorCode"], r.code);
    EXPECT_EQ(report["faultContext"]["lastErrorMessage"], r.message);
  }
}

// flagCount 110 is 100 flag8 bytes plus 10 flag16 entries. nonZeroFlagCount 80 is 70 ones plus 10
// twos. The switch samples are capped at 64 and filled from flag8 first, so all of them are
// "f8[…]" keys. sampleNumbers holds only the 10 integer globals. numericVarCount 63 is 50 system
// variables, 10 globals and 3 zero locals. stringVarCount 2 is the one text system variable plus
// the one text global.
TEST(EngineStateReport, SamplesAndCountsOfTheBanks) {
  TestGame g;
  auto rt = g.open();
  VmState& vm = rt->vm.state;
  vm.flag8.assign(100, 0);
  for (int i = 0; i < 70; ++i) vm.flag8[static_cast<std::size_t>(i)] = 1;
  vm.flag16.assign(10, 2);
  vm.sysvars.assign(50, VmValue::of_int(1));
  vm.sysvars.push_back(VmValue::of_str(std::string_view("s")));
  vm.globals.assign(10, VmValue::of_int(3));
  vm.globals.push_back(VmValue::of_str(std::string_view("t")));
  vm.locals.assign(3, VmValue::of_int(0));
  Json data = build_engine_state(*rt, request_with())["data"];
  EXPECT_EQ(data["flagCount"], 110);
  EXPECT_EQ(data["nonZeroFlagCount"], 80);
  ASSERT_EQ(data["sampleSwitches"].size(), 64u);
  for (const auto& [key, value] : data["sampleSwitches"].items()) {
    EXPECT_TRUE(key.starts_with("f8[")) << key;
  }
  EXPECT_EQ(data["sampleSwitches"]["f8[63]"], 1);
  EXPECT_EQ(data["sampleNumbers"].size(), 10u);
  EXPECT_EQ(data["sampleNumbers"]["g[9]"], 3);
  EXPECT_EQ(data["numericVarCount"], 63);
  EXPECT_EQ(data["stringVarCount"], 2);
  EXPECT_EQ(keys_of(data["bankDigests"]),
            (std::vector<std::string>{"fileBuf", "flag16", "flag8", "globals", "memBuf"}));
  EXPECT_EQ(data["bankDigests"]["fileBuf"], "cbf29ce484222325");

  // Few flag8 samples leave room for flag16 ones; system variables count
  // only as far as they are sampled.
  vm.flag8.assign(2, 1);
  vm.sysvars.assign(100, VmValue::of_int(1));
  data = build_engine_state(*rt, request_with())["data"];
  EXPECT_EQ(data["sampleSwitches"].size(), 12u);
  EXPECT_EQ(data["sampleSwitches"]["f16[9]"], 2);
  EXPECT_EQ(data["numericVarCount"], 64 + 10 + 3);
}

// Logs 128 messages, of which the report keeps the newest 64 (messages 64..127). A miss with a
// kind is written as "Kind:name" and one without a kind as the bare name. The archive at the game
// root is listed with the `Data` kind. The engine-specific section adds structured copies of the
// misses, archives and stack top, plus counts taken from the backlog size and the restored
// dialogue lines.
TEST(EngineStateReport, LogsMissesArchivesAndEngineSpecifics) {
  TestGame g;
  g.game.write_arc(
      "data.arc", ArchiveLayout::QuorelFixed272Be,
      {fixtures::plain_entry("a.dat", Bytes{1}), fixtures::plain_entry("b.dat", Bytes{2})});
  auto rt = g.open();
  // These messages count from 0, so keeping the newest 64 keeps numbers 64..127.
  for (int i = 0; i < 128; ++i) rt->host->log("message " + std::to_string(i));
  rt->host->files.assets.record_miss(std::nullopt, "bare.bin");
  rt->host->files.assets.record_miss(ResourceKind::Layer, "bg01.akb");
  rt->vm.state.eval_stack = {VmValue::of_int(-4), VmValue::of_str(std::string_view("abc"))};
  rt->vm.state.count_unhandled(5, -1);
  rt->vm.state.backlog.resize(3);
  rt->host->dialogue.restore_lines({"one", "two"}, rt->host->dialogue.current_line());
  const Json report = build_engine_state(*rt, request_with());

  const Json& logs = report["faultContext"]["recentLogs"];
  ASSERT_EQ(logs.size(), 64u);
  EXPECT_EQ(logs.front(), "message 64");
  EXPECT_EQ(logs.back(), "message 127");
  EXPECT_EQ(report["faultContext"]["unimplementedOps"], Json::parse(R"({"0x05:-1":1})"));
  EXPECT_EQ(report["io"]["missingResources"], Json::parse(R"(["bare.bin","Layer:bg01.akb"])"));
  EXPECT_EQ(report["io"]["mountedArchives"], Json::parse(R"(["Data:data.arc"])"));
  const Json& es = report["engineSpecific"];
  EXPECT_EQ(es["vfsMisses"],
            Json::parse(R"([{"path":"bare.bin","slot":null},{"path":"bg01.akb","slot":"Layer"}])"));
  EXPECT_EQ(es["archives"], Json::parse(R"([{"entry_count":2,"format":"QuorelFixed272Be",)"
                                        R"("name":"data.arc","slot":"Data"}])"));
  EXPECT_EQ(es["evalStackTop"],
            Json::parse(R"([{"kind":"int","value":-4},{"byte_len":3,"kind":"str"}])"));
  EXPECT_EQ(es["evalStackDepth"], 2);
  EXPECT_EQ(es["backlogCount"], 3);
  EXPECT_EQ(es["recentLinesCount"], 2);
  EXPECT_EQ(es["movie"]["loaded_name"], nullptr);
  EXPECT_EQ(es["cdibLayers"][0],
            Json::parse(R"({"height":600,"index":0,"visible":true,"width":800})"));
  // `activeLayers` is the number of entries in the `cdibLayers` list.
  EXPECT_EQ(report["media"]["activeLayers"], es["cdibLayers"].size());
}

// An over-size document gets `capture.truncated` set and loses only `recentOps` and the two sample
// maps. Everything else, including `flagCount` and `encoding`, is kept. A small document is left
// as it was. The "odd" document is just as large, but its parents are not objects, so nothing in
// it is changed, not even a truncated flag.
TEST(EngineStateReport, TheCapEmptiesRecentOperationsAndSamples) {
  // A hand-made document: only the three parts change, and only where their
  // parent is an object.
  Json doc = {
      {"capture", {{"truncated", false}, {"status", "ok"}}},
      {"execution", {{"recentOps", Json::array({std::string(300000, 'x')})}, {"phase", "running"}}},
      {"data",
       {{"sampleSwitches", {{"f8[0]", 1}}}, {"sampleNumbers", {{"g[0]", 2}}}, {"flagCount", 1}}},
      {"io", {{"encoding", "gbk"}}}};
  Json want = doc;
  want["capture"]["truncated"] = true;
  want["execution"]["recentOps"] = Json::array();
  want["data"]["sampleSwitches"] = Json::object();
  want["data"]["sampleNumbers"] = Json::object();
  Json small = doc;
  small["execution"]["recentOps"] = Json::array({"x"});
  const Json small_before = small;
  apply_engine_state_cap(doc);
  EXPECT_EQ(doc, want);
  apply_engine_state_cap(small);
  EXPECT_EQ(small, small_before);
  Json odd = {{"capture", "text"}, {"data", 5}, {"execution", std::string(300000, 'y')}};
  const Json odd_before = odd;
  apply_engine_state_cap(odd);
  EXPECT_EQ(odd, odd_before);

  // A runtime whose trace names are long: the report comes back truncated.
  TestGame g;
  auto rt = g.open();
  // One interned 5000-character name is pushed 64 times, so the recent operations alone push the
  // report over the cap.
  const std::uint32_t id = rt->vm.trace.intern(std::string(5000, 'n'));
  for (int i = 0; i < 64; ++i) rt->vm.trace.push(id, 1, OpKind::Ret, 0, 0);
  rt->vm.state.flag8 = Bytes{1};
  rt->vm.state.globals = {VmValue::of_int(2)};
  const Json report = build_engine_state(*rt, request_with());
  EXPECT_EQ(report["capture"]["truncated"], true);
  EXPECT_EQ(report["execution"]["recentOps"], Json::array());
  EXPECT_EQ(report["data"]["sampleSwitches"], Json::object());
  EXPECT_EQ(report["data"]["sampleNumbers"], Json::object());
  // Counts and digests survive the cap; only the recent operations and samples are emptied.
  EXPECT_EQ(report["data"]["nonZeroFlagCount"], 1);
  EXPECT_EQ(report["data"]["bankDigests"]["flag8"], "af63bc4c8601b62c");
}

// Status is "paused" when paused and "ok" otherwise, and the safepoint is "tick_boundary" in every
// row. An unbooted runtime is in the "booting" phase whatever its wait state or pause. Once
// booted, a pause wins over halting; otherwise `Halted` gives "halted", `Running` gives "running",
// and the waiting states shown give "waiting".
TEST(EngineStateReport, RuntimeCaptureRows) {
  using W = WaitState;
  struct Row {
    bool booted;
    bool paused;
    WaitState wait;
    CaptureTexts want;
  };
  const Row rows[] = {
      {false, false, W::Halted{}, {"ok", "tick_boundary", "booting"}},
      {false, true, W::Running{}, {"paused", "tick_boundary", "booting"}},
      {true, true, W::Halted{}, {"paused", "tick_boundary", "paused"}},
      {true, false, W::Halted{}, {"ok", "tick_boundary", "halted"}},
      {true, false, W::Running{}, {"ok", "tick_boundary", "running"}},
      {true, false, W::WaitKey{}, {"ok", "tick_boundary", "waiting"}},
      {true, false, W::Yield{}, {"ok", "tick_boundary", "waiting"}},
  };
  for (const Row& r : rows) {
    // The streamed values name the failing row, since the table is checked in a loop.
    EXPECT_EQ(runtime_capture(r.booted, r.paused, r.wait), r.want)
        << r.booted << r.paused << wait_state_text(r.wait);
  }
}

// The log-file text adds flat members (`current_script`, `frame_generation`, `halted_by_exit`,
// `height`, `pc`, `wait_state`, `width`) beside the schema members. Its frame count comes from the
// runtime's frame generation, not from a request.
TEST(EngineStateReport, LogFileTextOfAPausedRuntime) {
  TestGame g;
  g.game.write("start.mes", script_bytes([](MesAssembler& a) { a.args({0}).syscall(0x1F, 0); }));
  auto rt = g.open();
  ASSERT_TRUE(rt->boot());
  rt->tick(1.0 / 60);
  rt->set_paused(true);
  const std::string text = rt->engine_state_json();
  const Json report = Json::parse(text);
  EXPECT_EQ(keys_of(report),
            (std::vector<std::string>{
                "abiVersion", "capture", "current_script", "data", "engineId", "engineSpecific",
                "engineVariant", "engineVersion", "execution", "faultContext", "frame_generation",
                "halted_by_exit", "height", "io", "media", "pc", "schema", "wait_state", "width"}));
  EXPECT_EQ(report["capture"]["status"], "paused");
  EXPECT_EQ(report["execution"]["phase"], "paused");
  EXPECT_EQ(report["capture"]["safepoint"], "tick_boundary");
  EXPECT_EQ(report["execution"]["frameCount"], rt->frame_generation());
  EXPECT_EQ(report["frame_generation"], rt->frame_generation());
  EXPECT_EQ(report["current_script"], "start.mes");
  EXPECT_EQ(report["wait_state"], "WaitKey");
  EXPECT_EQ(report["width"], 800);
  EXPECT_EQ(report["faultContext"]["lastErrorCode"], nullptr);

  // Two-space pretty text: a member per line, ": " between key and value,
  // empty containers inline, no line break at the end.
  EXPECT_TRUE(text.starts_with("{\n  \"abiVersion\": 1,\n  \"capture\": {\n    \"safepoint\": "))
      << text.substr(0, 80);
  EXPECT_NE(text.find("\"activeLabel\": null,"), std::string::npos);
  EXPECT_NE(text.find("\"sampleNumbers\": {},"), std::string::npos);
  EXPECT_EQ(text.back(), '}');
  // Parsing the text and printing it again with `pretty_json_text` reproduces it exactly, so the
  // printed form depends only on the JSON value.
  EXPECT_EQ(text, pretty_json_text(report));
}

// The write creates missing nested folders and writes the report as "quorel_log.log". The runtime
// is not booted here, so the phase is "booting".
TEST(EngineStateReport, WrittenWholeIntoTheLogFolder) {
  TestGame g;
  auto rt = g.open();
  const std::filesystem::path dir = g.save.path("logs/deep");
  ASSERT_TRUE(write_engine_state_file(*rt, dir));
  const auto first = testing::file_bytes(dir / "quorel_log.log");
  ASSERT_TRUE(first);
  const Json report = Json::parse(std::string(first->begin(), first->end()));
  EXPECT_EQ(report["schema"], "quillpath.engine_state.v1");
  EXPECT_EQ(report["capture"]["status"], "ok");
  EXPECT_EQ(report["execution"]["phase"], "booting");

  // A second write replaces the file and leaves no temporary behind.
  rt->host->log("after the first write");
  ASSERT_TRUE(write_engine_state_file(*rt, dir));
  const auto second = testing::file_bytes(dir / "quorel_log.log");
  ASSERT_TRUE(second);
  EXPECT_NE(std::string(second->begin(), second->end()).find("after the first write"),
            std::string::npos);
  // Exactly one file must remain after the two writes, and none of the names may be one
  // `SaveFolder` treats as temporary.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    EXPECT_FALSE(SaveFolder::is_temporary_name(entry.path().filename().string()));
    ++files;
  }
  EXPECT_EQ(files, 1u);

  // A folder that cannot be made: nothing written, no failure beyond false.
  g.save.write_text("plain_file", "x");
  // Here the parent path is a plain file, so the folder cannot be made. The second call passes an
  // empty folder path. Both calls return false.
  EXPECT_FALSE(write_engine_state_file(*rt, g.save.path("plain_file/logs")));
  EXPECT_FALSE(write_engine_state_file(*rt, ""));
}

}  // namespace
}  // namespace quorel
