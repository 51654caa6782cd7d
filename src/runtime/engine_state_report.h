// The engine-state report: one JSON object that tells, at one moment, where
// the scripts are, what the VM holds (as counts, digests and small samples),
// what is on screen and in the mixer, which archives are mounted, which
// assets were missing, which system calls went unhandled, the newest log
// messages and the fault, if any. Flush writes it to "quorel_log.log" in the
// log folder; the status document of the plug-in layer is this report with
// flat status keys added.
//
// Built under the plug-in layer's main mutex from an inspect snapshot; it
// changes nothing in the runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/diagnostic_snapshot.h"

namespace quorel {

class Runtime;

inline constexpr std::string_view kEngineStateSchema = "quillpath.engine_state.v1";
inline constexpr std::string_view kEngineVersion = "0.1.0";
inline constexpr std::string_view kEngineStateFileName = "quorel_log.log";
// Past this many bytes of compact text the report drops its recent
// operations and its samples.
inline constexpr std::size_t kEngineStateByteCap = 262144;
inline constexpr std::size_t kRecentLogLimit = 64;

// The capture texts of a report: status ("ok", "paused", "offline",
// "fault_cached"), safepoint ("tick_boundary", "fault_handler") and phase
// ("booting", "paused", "halted", "running", "waiting", "faulted").
struct CaptureTexts {
  std::string_view status;
  std::string_view safepoint;
  std::string_view phase;
  bool operator==(const CaptureTexts&) const = default;
};

// What the caller of a report decides.
struct EngineStateRequest {
  std::int64_t abi_version = 1;
  CaptureTexts capture;
  std::uint64_t frame_count = 0;
  std::optional<std::string_view> fault;  // empty counts as none
};

// Takes its own snapshot of the runtime.
nlohmann::json build_engine_state(const Runtime& runtime, const EngineStateRequest& request);
// The same from a snapshot the caller took of this runtime at this moment.
nlohmann::json build_engine_state(const Runtime& runtime, const InspectSnapshot& snapshot,
                                  const EngineStateRequest& request);

// When the compact text of `report` passes the cap: "truncated" set, and
// "recentOps", "sampleSwitches" and "sampleNumbers" emptied. Not measured again.
void apply_engine_state_cap(nlohmann::json& report);

// The flat keys both the log file and the status add beside the sections:
// "current_script", "pc", "wait_state", "halted_by_exit", "width", "height".
void put_position_keys(nlohmann::json& report, const InspectSnapshot& snapshot);

// The runtime's own view of its state, for the log file: before boot "ok"
// and "booting", paused "paused", then by the VM's wait state.
CaptureTexts runtime_capture(bool booted, bool paused, const WaitState& wait);

// The profile's name as the report writes it ("compatibilityProfile").
std::string_view report_profile_text(EngineProfile profile);

// Compact and two-space pretty text; invalid UTF-8 in names becomes U+FFFD.
std::string compact_json_text(const nlohmann::json& value);
std::string pretty_json_text(const nlohmann::json& value);

// Writes the runtime's engine-state text (Runtime::engine_state_json) whole
// to "quorel_log.log" in `log_dir`, created with its parents when missing,
// atomically and durably like a save file. False when anything failed.
bool write_engine_state_file(const Runtime& runtime, const std::filesystem::path& log_dir);

}  // namespace quorel
