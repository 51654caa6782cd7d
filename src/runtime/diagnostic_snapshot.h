// What the diagnostic reports show of a runtime, copied out in one plain
// record before any text is formatted: names, numbers, flags, choice labels,
// log texts and digests. Banks of flags and variables are reduced to their
// size, a count of non-zero entries, an FNV-1a digest and at most 64 sampled
// entries, and script text values to their byte length, so a report never
// carries what a game stores in them.
//
// Taken on the host's main thread under the plug-in layer's main mutex; it
// changes nothing in the runtime.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arc/resource_kind.h"
#include "formats/area.h"
#include "render/hit_region.h"
#include "runtime/host_records.h"
#include "runtime/runtime_stats.h"
#include "vm/state.h"
#include "vm/trace.h"

namespace quorel {

class Runtime;

inline constexpr std::size_t kSnapshotSampleLimit = 64;
inline constexpr std::size_t kSnapshotAreaPointLimit = 64;
inline constexpr std::size_t kSnapshotCallFrameLimit = 32;
inline constexpr std::size_t kSnapshotStackTopLimit = 8;

// Index (decimal text, no leading zeros) to value, in the byte order of the
// key text, so "10" sorts before "2".
using SampleMap = std::map<std::string, std::int32_t>;

struct HotspotPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const HotspotPoint&) const = default;
};

struct AreaHotspotEntry {
  std::string map;  // the AREA table's name
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const AreaHotspotEntry&) const = default;
};

struct CallFrameSummary {
  std::string kind;  // "ScriptCall", "LibraryLoad" or "Procedure"
  std::string script;
  std::uint64_t return_pc = 0;
};

// One value near the top of the evaluation stack: an integer's value, or a
// text's byte length (never its bytes).
struct StackValueSummary {
  bool is_text = false;
  std::int32_t value = 0;
  std::uint64_t byte_len = 0;
};

struct BankSummary {
  std::string digest;  // 16 lowercase hexadecimal digits
  std::uint64_t count = 0;
  std::uint64_t non_zero = 0;
  SampleMap samples;
};

struct MissingAssetSummary {
  std::string name;  // game-relative
  std::optional<ResourceKind> kind;
};

// One mounted archive (not the inspection report's record of an archive).
struct MountedArchiveSummary {
  std::string name;    // game-relative path, last component, or "memory.arc"
  std::string layout;  // "QuorelFixed272Be" or "VarneVarlenBe"
  std::uint64_t entry_count = 0;
  ResourceKind kind = ResourceKind::Script;
};

struct LayerSummary {
  std::uint64_t index = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool visible = false;
};

// The runtime's movie clock, its name as a game path.
using MovieSummary = MovieClock;

struct InspectSnapshot {
  // Scripts and position.
  std::string startup_script;
  std::string current_script;  // empty before any script is loaded
  std::uint64_t pc = 0;
  std::int32_t current_line = 0;
  std::uint64_t step_count = 0;
  std::uint64_t rng_state = 0;
  std::uint64_t proc_count = 0;
  EngineProfile profile = EngineProfile::QuorelGen1;
  bool halted_by_exit = false;
  std::string wait_state;

  // Choices and hotspots.
  std::vector<MenuChoiceInfo> active_choices;
  std::vector<HotspotPoint> active_hit_hotspots;
  std::vector<HotspotPoint> area_hotspots;
  std::vector<AreaHotspotEntry> area_hotspot_entries;

  // Histories (oldest first) and activity counters.
  RuntimeStats stats;

  // VM stacks and trace.
  std::vector<CallFrameSummary> call_frames;  // the newest 32, oldest first
  std::uint64_t eval_stack_depth = 0;
  std::vector<StackValueSummary> eval_stack_top;  // deepest first, top last
  std::vector<TraceEntry> trace;                  // oldest first

  // Flag and variable banks.
  BankSummary flag8;
  BankSummary flag16;
  BankSummary globals;
  std::uint64_t globals_text_count = 0;
  SampleMap sysvar_samples;
  std::uint64_t sysvar_text_count = 0;
  std::uint64_t locals_int_count = 0;
  std::uint64_t locals_text_count = 0;
  std::string mem_buf_digest;
  std::string file_buf_digest;
  std::uint64_t mem_buf_len = 0;
  std::uint64_t file_buf_len = 0;

  // Assets, layers and media.
  std::vector<MissingAssetSummary> missing_assets;  // oldest first
  std::vector<MountedArchiveSummary> archives;      // mount order
  std::vector<LayerSummary> layers;                 // present layers, index order
  std::uint64_t image_cache_count = 0;
  std::uint64_t sound_cache_count = 0;
  std::uint64_t playing_voices = 0;
  MovieSummary movie;
  std::uint64_t frame_generation = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t audio_frames_rendered = 0;

  // Run and interface flags.
  bool auto_mode = false;
  bool skip_mode = false;
  bool fast_forward = false;
  bool hide_ui = false;
  bool backlog_open = false;

  // "0x{category:02x}:{subcommand}" to count.
  std::map<std::string, std::uint64_t> unhandled_syscalls;
};

InspectSnapshot build_inspect_snapshot(const Runtime& runtime);

// ---- the pieces, for the reports and their tests ------------------------------

// "Running", "WaitSelect(group=-100,count=2)", "WaitTimer(250/1000ms,skip=true)",
// "WaitEffect(AnimeSlot { bank: 1, slot: 2 })", "WaitVoice(ch=2)", ...
std::string wait_state_text(const WaitState& wait);

// The key of an unhandled system call: "0x05:-1", "0x1f0:3".
std::string unhandled_syscall_key(std::int32_t category, std::int32_t subcmd);

// 16 lowercase hexadecimal digits.
std::string digest_hex(std::uint64_t digest);

BankSummary summarize_flag8(ByteView bank);
BankSummary summarize_flag16(std::span<const std::uint16_t> bank);
// Integers only in count, non_zero and samples; texts enter the digest by
// their length alone.
BankSummary summarize_globals(std::span<const VmValue> bank);

// Centres of the visible regions with a non-zero width and height.
std::vector<HotspotPoint> hotspot_centres(std::span<const HitRegion> regions);

// Centres of the AREA entries with x1 < x2 and y1 < y2, at most 64: first the
// tables named for the title, main, start or a menu, then the others.
std::vector<AreaHotspotEntry> area_hotspots(
    const std::map<std::string, std::vector<AreaEntry>>& tables);

// A mounted archive's display name: its path below the game root, else its
// last component, else (a memory image, or no last component) "memory.arc".
std::string mounted_archive_name(const std::filesystem::path* source,
                                 const std::filesystem::path& game_root);

}  // namespace quorel
