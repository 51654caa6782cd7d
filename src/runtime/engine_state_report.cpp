/*
 * Assembles the engine-state report as one nlohmann JSON object from an inspect snapshot and a
 * caller's request. One helper builds each section: capture, execution, data, media, io,
 * faultContext and engineSpecific. The byte cap is applied once all sections are in place.
 * Runtime::engine_state_json takes the snapshot, derives the capture texts from the runtime's own
 * boot, pause and wait state, adds the flat position keys after the cap, and pretty-prints.
 * write_engine_state_file stores that text in the log folder; snapshot values are only read.
 */
#include "runtime/engine_state_report.h"

#include <chrono>

#include "runtime/runtime.h"
#include "runtime/save_dir.h"
#include "vm/snapshot/vm_records_json.h"

namespace quorel {

using Json = nlohmann::json;

namespace {

constexpr std::string_view kRedactionPolicy = "safe_primitives_only";
constexpr std::string_view kFaultCode = "runtime_fault";

// Milliseconds since the clock's epoch. A zero or negative duration reports 0 rather than wrapping
// in the unsigned cast.
std::uint64_t wall_clock_ms(const Clock& clock) {
  const auto since_epoch = clock.since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

std::string kind_name(ResourceKind kind) { return std::string(resource_kind_name(kind)); }

// "truncated" always starts false here; only apply_engine_state_cap turns it on later.
Json capture_section(const CaptureTexts& capture, const Clock& clock) {
  return Json{{"status", capture.status},
              {"timestampMs", wall_clock_ms(clock)},
              {"safepoint", capture.safepoint},
              {"truncated", false}};
}

// Each call frame carries its kind under "label", its return pc under "pc" and a fixed line of 0.
// "activeScript" is null when the snapshot has no current script, and "activeLabel" is always
// null.
Json execution_section(const InspectSnapshot& s, const EngineStateRequest& request) {
  Json call_stack = Json::array();
  for (const CallFrameSummary& f : s.call_frames) {
    call_stack.push_back(
        {{"script", f.script}, {"label", f.kind}, {"pc", f.return_pc}, {"line", 0}});
  }
  Json recent_ops = Json::array();
  for (const TraceEntry& e : s.trace) {
    recent_ops.push_back({{"script", e.script_name}, {"pc", e.pc}, {"line", e.line}, {"op", e.op}});
  }
  return Json{{"phase", request.capture.phase},
              {"frameCount", request.frame_count},
              {"stepCount", s.step_count},
              {"activeScript", s.current_script.empty() ? Json() : Json(s.current_script)},
              {"activeLabel", nullptr},
              {"programCounter", s.pc},
              {"lineNumber", s.current_line},
              {"waitState", s.wait_state},
              {"callStack", std::move(call_stack)},
              {"recentOps", std::move(recent_ops)}};
}

// Samples from both flag banks share one object and stop once it holds kSnapshotSampleLimit
// entries. The 8-bit samples go first, so 16-bit ones appear only when room is left. Global
// samples are written without that limit. Keys carry the bank prefix: index "12" of the 8-bit bank
// becomes "f8[12]".
Json data_section(const InspectSnapshot& s) {
  Json switches = Json::object();
  for (const auto& [index, value] : s.flag8.samples) {
    if (switches.size() >= kSnapshotSampleLimit) break;
    switches["f8[" + index + "]"] = value;
  }
  for (const auto& [index, value] : s.flag16.samples) {
    if (switches.size() >= kSnapshotSampleLimit) break;
    switches["f16[" + index + "]"] = value;
  }
  Json numbers = Json::object();
  for (const auto& [index, value] : s.globals.samples) numbers["g[" + index + "]"] = value;
  // Flag counts add both banks. numericVarCount adds the number of sysvar samples taken to the
  // global and integer-local counts.
  return Json{{"redactionPolicy", kRedactionPolicy},
              {"flagCount", s.flag8.count + s.flag16.count},
              {"nonZeroFlagCount", s.flag8.non_zero + s.flag16.non_zero},
              {"numericVarCount", s.sysvar_samples.size() + s.globals.count + s.locals_int_count},
              {"stringVarCount", s.sysvar_text_count + s.globals_text_count + s.locals_text_count},
              {"bankDigests",
               {{"flag8", s.flag8.digest},
                {"flag16", s.flag16.digest},
                {"globals", s.globals.digest},
                {"memBuf", s.mem_buf_digest},
                {"fileBuf", s.file_buf_digest}}},
              {"sampleSwitches", std::move(switches)},
              {"sampleNumbers", std::move(numbers)}};
}

Json media_section(const InspectSnapshot& s) {
  return Json{{"logicalWidth", s.width},
              {"logicalHeight", s.height},
              {"renderer", "software"},
              {"activeLayers", s.layers.size()},
              {"loadedTextures", s.image_cache_count},
              {"audioVoicesLoaded", s.sound_cache_count},
              {"audioVoicesPlaying", s.playing_voices},
              {"moviePlaying", s.movie.playing},
              {"choiceCount", s.active_choices.size()}};
}

// Archives are written as "kind:name", and the same form is used for missing assets. A missing
// asset whose kind is unknown shows its bare name.
Json io_section(const InspectSnapshot& s, const RuntimeHost& host) {
  Json mounted = Json::array();
  for (const MountedArchiveSummary& a : s.archives)
    mounted.push_back(kind_name(a.kind) + ":" + a.name);
  Json missing = Json::array();
  for (const MissingAssetSummary& m : s.missing_assets) {
    missing.push_back(m.kind ? kind_name(*m.kind) + ":" + m.name : m.name);
  }
  return Json{{"mountedArchives", std::move(mounted)},
              {"encoding", text_encoding_label(host.dialogue.look().text_encoding)},
              {"compatibilityProfile", profile_name(s.profile)},
              {"missingResources", std::move(missing)}};
}

Json fault_section(const InspectSnapshot& s, const RuntimeHost& host,
                   const std::optional<std::string_view>& fault) {
  // A fault given as an empty view counts as no fault, so both error fields stay null.
  const bool faulted = fault && !fault->empty();
  const std::size_t logs = s.stats.warnings.size();
  Json recent_logs = Json::array();
  // Copies only the newest kRecentLogLimit warnings, oldest first. With 100 warnings and a limit
  // of 64 the loop copies indices 36 to 99; with fewer warnings it copies all of them.
  for (std::size_t i = logs - std::min(logs, kRecentLogLimit); i < logs; ++i) {
    recent_logs.push_back(s.stats.warnings[i]);
  }
  // The fault message is passed through host.redact_paths before it is written.
  return Json{{"lastErrorCode", faulted ? Json(kFaultCode) : Json()},
              {"lastErrorMessage", faulted ? Json(host.redact_paths(*fault)) : Json()},
              {"unimplementedOps", s.unhandled_syscalls},
              {"recentLogs", std::move(recent_logs)}};
}

// Text entries on the evaluation stack report only their byte length, never their content; integer
// entries report their value.
Json engine_specific_section(const InspectSnapshot& s, const Runtime& rt) {
  Json stack_top = Json::array();
  for (const StackValueSummary& v : s.eval_stack_top) {
    stack_top.push_back(v.is_text ? Json{{"kind", "str"}, {"byte_len", v.byte_len}}
                                  : Json{{"kind", "int"}, {"value", v.value}});
  }
  Json layers = Json::array();
  for (const LayerSummary& l : s.layers) {
    layers.push_back(
        {{"index", l.index}, {"width", l.width}, {"height", l.height}, {"visible", l.visible}});
  }
  const MovieSummary& m = s.movie;
  // A movie with no loaded name writes null for "loaded_name".
  Json movie = {{"loaded_name", m.loaded_name ? Json(*m.loaded_name) : Json()},
                {"playing", m.playing},
                {"paused", m.paused},
                {"scene_idx", m.scene_idx},
                {"flags", m.flags},
                {"param", m.param},
                {"elapsed_ms", m.elapsed_ms},
                {"duration_ms", m.duration_ms},
                {"vsd_valid", m.vsd_valid},
                {"scene_count", m.scene_count}};
  Json archives = Json::array();
  for (const MountedArchiveSummary& a : s.archives) {
    archives.push_back({{"slot", kind_name(a.kind)},
                        {"name", a.name},
                        {"format", a.layout},
                        {"entry_count", a.entry_count}});
  }
  Json misses = Json::array();
  for (const MissingAssetSummary& miss : s.missing_assets) {
    // The slot is null when the missing asset's kind is unknown.
    misses.push_back(
        {{"slot", miss.kind ? Json(kind_name(*miss.kind)) : Json()}, {"path", miss.name}});
  }
  // The backlog and recent-line counts are read from the runtime's VM state and host, not from the
  // snapshot.
  return Json{{"gen1MovieV0", rt.vm.state.gen1_movie_v0},
              {"rngState", s.rng_state},
              {"evalStackDepth", s.eval_stack_depth},
              {"evalStackTop", std::move(stack_top)},
              {"sysvars", s.sysvar_samples},
              {"memBufBytes", s.mem_buf_len},
              {"fileBufBytes", s.file_buf_len},
              {"cdibLayers", std::move(layers)},
              {"movie", std::move(movie)},
              {"archives", std::move(archives)},
              {"vfsMisses", std::move(misses)},
              {"backlogCount", rt.vm.state.backlog.size()},
              {"recentLinesCount", rt.host->dialogue.recent_lines().size()}};
}

// The member `key` of `object` when both are objects.
Json* member_object(Json& object, const char* key) {
  // Answers null when the report or the member is missing or not an object, so the cap never
  // indexes into a non-object value.
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it != object.end() && it->is_object() ? &*it : nullptr;
}

}  // namespace

std::string_view report_profile_text(EngineProfile profile) { return profile_name(profile); }

// Indent -1 gives the single-line form that the cap measures, and the replace handler substitutes
// invalid UTF-8 instead of throwing.
std::string compact_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string pretty_json_text(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

void apply_engine_state_cap(Json& report) {
  // The report is dumped once; at or under the cap it is left untouched.
  if (compact_json_text(report).size() <= kEngineStateByteCap) return;
  // Each section is edited only when it is present as an object. Counts, digests and all other
  // fields are kept.
  if (Json* capture = member_object(report, "capture")) (*capture)["truncated"] = true;
  if (Json* execution = member_object(report, "execution")) {
    (*execution)["recentOps"] = Json::array();
  }
  if (Json* data = member_object(report, "data")) {
    (*data)["sampleSwitches"] = Json::object();
    (*data)["sampleNumbers"] = Json::object();
  }
}

Json build_engine_state(const Runtime& runtime, const EngineStateRequest& request) {
  return build_engine_state(runtime, build_inspect_snapshot(runtime), request);
}

Json build_engine_state(const Runtime& runtime, const InspectSnapshot& s,
                        const EngineStateRequest& request) {
  // runtime.host must be set; it is dereferenced for the io and fault sections.
  const RuntimeHost& host = *runtime.host;
  Json report = Json::object();
  report["schema"] = kEngineStateSchema;
  report["engineId"] = "quorel";
  report["engineVariant"] = profile_name(s.profile);
  report["engineVersion"] = kEngineVersion;
  report["abiVersion"] = request.abi_version;
  // The capture timestamp comes from the platform clock in the runtime's config.
  report["capture"] = capture_section(request.capture, *runtime.config().platform.clock);
  report["execution"] = execution_section(s, request);
  report["data"] = data_section(s);
  report["media"] = media_section(s);
  report["io"] = io_section(s, host);
  report["faultContext"] = fault_section(s, host, request.fault);
  report["engineSpecific"] = engine_specific_section(s, runtime);
  // The cap runs after every section is in place, so the measurement covers the whole report. Keys
  // that callers add afterwards are not measured.
  apply_engine_state_cap(report);
  return report;
}

void put_position_keys(Json& report, const InspectSnapshot& s) {
  report["current_script"] = s.current_script;
  report["pc"] = s.pc;
  report["wait_state"] = s.wait_state;
  report["halted_by_exit"] = s.halted_by_exit;
  report["width"] = s.width;
  report["height"] = s.height;
}

CaptureTexts runtime_capture(bool booted, bool paused, const WaitState& wait) {
  // Before boot the phase is always "booting", and a pause changes only the status. After boot, a
  // pause wins over any wait state. Halted is checked before running, and any other wait state
  // counts as waiting.
  if (!booted) return {paused ? "paused" : "ok", "tick_boundary", "booting"};
  if (paused) return {"paused", "tick_boundary", "paused"};
  if (wait.is<WaitState::Halted>()) return {"ok", "tick_boundary", "halted"};
  if (wait.running()) return {"ok", "tick_boundary", "running"};
  return {"ok", "tick_boundary", "waiting"};
}

std::string Runtime::engine_state_json() const {
  // Any exception while snapshotting, building or dumping yields "{}", so callers always receive
  // JSON text.
  try {
    const InspectSnapshot s = build_inspect_snapshot(*this);
    EngineStateRequest request;
    request.capture = runtime_capture(run_.booted(), run_.paused(), vm.state.wait_state);
    // The frame count comes from frame_generation().
    request.frame_count = frame_generation();
    Json report = build_engine_state(*this, s, request);
    // The flat keys and frame_generation are added after build_engine_state has applied the cap,
    // so they can never trigger truncation.
    put_position_keys(report, s);
    report["frame_generation"] = s.frame_generation;
    return pretty_json_text(report);
  } catch (...) {
    return "{}";
  }
}

bool write_engine_state_file(const Runtime& runtime, const std::filesystem::path& log_dir) {
  // An empty folder path writes nothing and answers false.
  if (log_dir.empty()) return false;
  std::error_code ec;
  // This form of create_directories reports failure through ec instead of throwing. A folder that
  // already exists is not an error.
  std::filesystem::create_directories(log_dir, ec);
  if (ec) return false;
  // If building the report failed, the text is "{}" and that is what gets written.
  const std::string text = runtime.engine_state_json();
  return SaveFolder(log_dir).write(kEngineStateFileName, as_bytes(text)).ok();
}

}  // namespace quorel
