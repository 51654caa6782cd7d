// The status document of get_status_json: the engine-state report of the
// instance with flat status keys beside its sections, written as compact JSON
// with keys in byte order. Its capture texts come from the engine core's
// flags (faults, boot, pause, halt) and the VM's wait state.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "capi/engine_core.h"
#include "runtime/engine_state_report.h"

namespace quorel {

// The report's ABI version as the status and the log file give it.
inline constexpr std::int64_t kStatusAbiVersion = 1;

// The first matching row decides: a stored fault, then not booted (paused or
// not), paused, halted (the core's flag or the VM's wait), running, waiting.
CaptureTexts status_capture(bool faulted, bool booted, bool paused, bool halted,
                            const WaitState& wait);

// The whole status document (main mutex held).
nlohmann::json build_status_document(const EngineCore& core);

}  // namespace quorel
