/*
 * Builds the status report that the host reads as JSON. status_capture turns the core's flags and
 * the VM's wait state into three capture texts. build_status_document, run with the main mutex
 * held, passes those texts and an inspect snapshot to build_engine_state, then adds flat keys
 * beside the report's sections. plugin_get_status_json takes the main mutex, serialises the
 * document compactly and copies it into the host's buffer.
 */
#include "capi/status_json.h"

#include <cmath>

#include "capi/buffer_copy.h"
#include "capi/plugin_instance.h"
#include "capi/plugin_slots.h"

namespace quorel {

using Json = nlohmann::json;

namespace {

// Each point becomes a two-element [x, y] array.
Json points_json(const std::vector<HotspotPoint>& points) {
  Json out = Json::array();
  for (const HotspotPoint& p : points) out.push_back(Json::array({p.x, p.y}));
  return out;
}

Json stats_json(const RuntimeStats& s) {
  return Json{{"scripts_loaded", s.scripts_loaded}, {"images_loaded", s.images_loaded},
              {"audio_plays", s.audio_plays},       {"movies_loaded", s.movies_loaded},
              {"fades_started", s.fades_started},   {"saves_written", s.saves_written},
              {"saves_loaded", s.saves_loaded},     {"texts_emitted", s.texts_emitted},
              {"choices_shown", s.choices_shown},   {"title_calls", s.title_calls},
              {"script_history", s.script_history}, {"warnings", s.warnings},
              {"total_warnings", s.total_warnings}};
}

}  // namespace

// A core that is booted, not paused and not halted, with a running wait, gives ok, tick_boundary,
// running. A core that is not booted but paused gives paused, tick_boundary, booting, because the
// boot check comes before the pause check.
CaptureTexts status_capture(bool faulted, bool booted, bool paused, bool halted,
                            const WaitState& wait) {
  if (faulted) return {"fault_cached", "fault_handler", "faulted"};
  if (!booted) return {paused ? "paused" : "offline", "tick_boundary", "booting"};
  if (paused) return {"paused", "tick_boundary", "paused"};
  if (halted || wait.is<WaitState::Halted>()) return {"ok", "tick_boundary", "halted"};
  if (wait.running()) return {"ok", "tick_boundary", "running"};
  return {"ok", "tick_boundary", "waiting"};
}

Json build_status_document(const EngineCore& core) {
  const Runtime& rt = *core.runtime;
  const InspectSnapshot s = build_inspect_snapshot(rt);
  EngineStateRequest request;
  request.abi_version = kStatusAbiVersion;
  request.capture = status_capture(core.fault.has_value(), core.booted, core.paused, core.halted,
                                   rt.wait_state());
  request.frame_count = core.frame_sequence;
  if (core.fault) request.fault = *core.fault;
  Json doc = build_engine_state(rt, s, request);

  Json choices = Json::array();
  for (const MenuChoiceInfo& c : s.active_choices) {
    choices.push_back({{"choice_id", c.choice_id}, {"label", c.label}});
  }
  Json area_entries = Json::array();
  for (const AreaHotspotEntry& e : s.area_hotspot_entries) {
    area_entries.push_back({{"map", e.map}, {"x", e.x}, {"y", e.y}});
  }
  doc["engine"] = "quorel";
  // A stored fault makes boot_ok false even on a booted core.
  doc["boot_ok"] = !core.fault && core.booted;
  doc["profile"] = report_profile_text(s.profile);
  doc["startup_script"] = s.startup_script;
  put_position_keys(doc, s);
  doc["frame_generation"] = core.frame_sequence;
  doc["total_ticks"] = core.tick_count;
  doc["audio_frames_rendered"] = s.audio_frames_rendered;
  // The frames handed to the host while unmuted, as counted by the audio pull.
  doc["audio_frames_mixed"] = core.audio_frames_out.load();
  doc["proc_count"] = s.proc_count;
  doc["auto_mode"] = s.auto_mode;
  doc["skip_mode"] = s.skip_mode;
  doc["fast_forward"] = s.fast_forward;
  doc["hide_ui"] = s.hide_ui;
  doc["backlog_open"] = s.backlog_open;
  doc["active_choices"] = std::move(choices);
  doc["active_hit_hotspots"] = points_json(s.active_hit_hotspots);
  doc["area_hotspots"] = points_json(s.area_hotspots);
  doc["area_hotspot_entries"] = std::move(area_entries);
  // A non-finite rate is written as JSON null.
  doc["fps_measured"] = std::isfinite(core.fps) ? Json(core.fps) : Json();
  doc["stats"] = stats_json(s.stats);
  doc["unhandled_syscalls"] = s.unhandled_syscalls;
  return doc;
}

// Success answers 1, not 0 as most slots do. The call gives kBufferTooSmall when the compact text
// does not fit, and -1 without a core.
std::int32_t plugin_get_status_json(QpPluginInstance* handle, char* out,
                                    std::size_t out_len) noexcept {
  try {
    PluginInstance* instance = instance_of(handle);
    EngineCore* core = instance ? instance->core.get() : nullptr;
    if (!core) return -1;
    std::int32_t result = -1;
    with_main_lock(*core, [&] {
      const std::string text = compact_json_text(build_status_document(*core));
      result = copy_text_out(text, out, out_len) ? 1 : kBufferTooSmall;
    });
    return result;
  } catch (...) {
    return -1;
  }
}

}  // namespace quorel
