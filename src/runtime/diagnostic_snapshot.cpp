/*
 * Copies a runtime's state into a plain InspectSnapshot for the diagnostic reports, reading the
 * VM, the host's screens, scene, files, audio and movie, and the run flags. build_inspect_snapshot
 * fills the record field by field and hands the banks to the summarize helpers. Those helpers cut
 * each bank to its size, a non-zero count, an FNV-1a digest and a capped set of samples. Wait
 * states and unhandled system calls are turned into text, and hit regions and AREA entries into
 * centre points, by the free functions the header also exports for tests.
 */
#include "runtime/diagnostic_snapshot.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "arc/probing.h"
#include "arc/vfs.h"
#include "common/format.h"
#include "common/fnv1a.h"
#include "runtime/runtime.h"
#include "vm/snapshot/vm_records_json.h"

namespace quorel {

namespace fs = std::filesystem;

namespace {

// The name used when an archive has no source path or no usable last path component.
constexpr std::string_view kMemoryArchiveName = "memory.arc";

// AREA tables named for the title, main or start screen, or for a menu, are
// visited first: their points are the ones a player sees first.
constexpr std::array<std::string_view, 4> kFirstPassWords = {"title", "main", "start", "menu"};

// Clamps a wide value into the int32 range, so that 2147483647 + 10 becomes 2147483647.
std::int32_t clamp_to_i32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Adds a non-zero entry to the samples while fewer than 64 are held.
void sample(BankSummary& bank, std::size_t index, std::int32_t value) {
  // non_zero counts every call, even past the sample cap. Each caller walks indices upward, so the
  // samples kept are the lowest-indexed non-zero entries, keyed by their decimal index.
  ++bank.non_zero;
  if (bank.samples.size() < kSnapshotSampleLimit) {
    bank.samples.emplace(std::to_string(index), value);
  }
}

// The formatted kinds are built in scratch and returned as a view into it. The result is valid
// only while the caller's scratch lives and is not reused.
std::string_view effect_kind_text(const EffectWaitKind& kind, std::string& scratch) {
  switch (kind.kind()) {
    case EffectWaitKind::Kind::ScreenFade:
      return "ScreenFade";
    case EffectWaitKind::Kind::Transition:
      return "Transition";
    case EffectWaitKind::Kind::AnimeAll:
      return "AnimeAll";
    case EffectWaitKind::Kind::AnimeSlot: {
      const auto& slot = std::get<EffectWaitKind::AnimeSlot>(kind.value);
      // Doubled braces are literal braces, giving for example "AnimeSlot { bank: 1, slot: 2 }".
      scratch = format("AnimeSlot {{ bank: {}, slot: {} }}", slot.bank, slot.slot);
      return scratch;
    }
    case EffectWaitKind::Kind::Custom:
      scratch = format("Custom({})", std::get<EffectWaitKind::Custom>(kind.value).value);
      return scratch;
  }
  // Reached only if the kind falls outside the listed cases.
  return "Custom(0)";
}

}  // namespace

std::string wait_state_text(const WaitState& wait) {
  // Declared here so that the view effect_kind_text returns still points at live text when the
  // WaitEffect case formats it.
  std::string scratch;
  switch (wait.kind()) {
    case WaitState::Kind::Running:
      return "Running";
    case WaitState::Kind::WaitKey:
      return "WaitKey";
    case WaitState::Kind::WaitSelect: {
      const auto& select = std::get<WaitState::WaitSelect>(wait.value);
      return format("WaitSelect(group={},count={})", select.group_id, select.choices.size());
    }
    case WaitState::Kind::WaitTimer: {
      const auto& timer = std::get<WaitState::WaitTimer>(wait.value);
      return format("WaitTimer({}/{}ms,skip={})", timer.elapsed_ms, timer.duration_ms,
                    timer.skippable ? "true" : "false");
    }
    case WaitState::Kind::WaitEffect:
      return format("WaitEffect({})",
                    effect_kind_text(std::get<WaitState::WaitEffect>(wait.value).kind, scratch));
    case WaitState::Kind::WaitMovie:
      return "WaitMovie";
    case WaitState::Kind::WaitVoice:
      return format("WaitVoice(ch={})", std::get<WaitState::WaitVoice>(wait.value).channel);
    case WaitState::Kind::Wait3DMap:
      return "Wait3DMap";
    case WaitState::Kind::Yield:
      return "Yield";
    case WaitState::Kind::Halted:
      return "Halted";
  }
  // Reached only for a kind outside the listed cases.
  return "Running";
}

std::string unhandled_syscall_key(std::int32_t category, std::int32_t subcmd) {
  // The category is hex, padded to at least two digits. The subcommand is signed decimal.
  return format("0x{:02x}:{}", category, subcmd);
}

// Zero-padded, so that 0x1f becomes "000000000000001f".
std::string digest_hex(std::uint64_t digest) { return format("{:016x}", digest); }

BankSummary summarize_flag8(ByteView bank) {
  BankSummary out;
  out.count = bank.size();
  for (std::size_t i = 0; i < bank.size(); ++i) {
    if (bank[i] != 0) sample(out, i, bank[i]);
  }
  // The digest covers the raw bytes, and count is the byte count.
  out.digest = digest_hex(fnv1a64(bank));
  return out;
}

BankSummary summarize_flag16(std::span<const std::uint16_t> bank) {
  BankSummary out;
  out.count = bank.size();
  Fnv1a64 digest;
  for (std::size_t i = 0; i < bank.size(); ++i) {
    // Each value is fed little-endian, so the digest does not depend on the host's byte order.
    digest.u16le(bank[i]);
    if (bank[i] != 0) sample(out, i, bank[i]);
  }
  out.digest = digest_hex(digest.value());
  return out;
}

// Each entry is tagged with a byte, 1 for text and 0 for an integer, so an integer and a text
// whose length equals it feed different input. Integers enter as their 32-bit pattern. Sample keys
// are bank positions, so text entries leave gaps in the numbering.
BankSummary summarize_globals(std::span<const VmValue> bank) {
  BankSummary out;
  Fnv1a64 digest;
  for (std::size_t i = 0; i < bank.size(); ++i) {
    const VmValue& v = bank[i];
    if (v.is_str()) {
      digest.byte(1);
      digest.u32le(static_cast<std::uint32_t>(v.str_bytes().size()));
      continue;
    }
    ++out.count;
    digest.byte(0);
    digest.u32le(static_cast<std::uint32_t>(v.to_int()));
    if (v.to_int() != 0) sample(out, i, v.to_int());
  }
  out.digest = digest_hex(digest.value());
  return out;
}

std::vector<HotspotPoint> hotspot_centres(std::span<const HitRegion> regions) {
  std::vector<HotspotPoint> out;
  for (const HitRegion& r : regions) {
    // Hidden regions and regions with no area are left out.
    if (!r.visible || r.width == 0 || r.height == 0) continue;
    // Halves truncate toward zero; the sum is taken wide so that no region
    // near the end of the coordinate range wraps to the other side.
    out.push_back({clamp_to_i32(std::int64_t{r.x} + r.width / 2),
                   clamp_to_i32(std::int64_t{r.y} + r.height / 2)});
  }
  return out;
}

std::vector<AreaHotspotEntry> area_hotspots(
    const std::map<std::string, std::vector<AreaEntry>>& tables) {
  std::vector<AreaHotspotEntry> out;
  // The test is a case-sensitive substring match. "Title" does not match, while "domain" matches
  // through "main".
  const auto first_pass = [](const std::string& name) {
    return std::any_of(kFirstPassWords.begin(), kFirstPassWords.end(),
                       [&](std::string_view word) { return name.find(word) != std::string::npos; });
  };
  // The first pass takes the matching tables and the second the rest, each in the map's name
  // order.
  for (const bool first : {true, false}) {
    for (const auto& [name, entries] : tables) {
      if (first_pass(name) != first) continue;
      for (const AreaEntry& e : entries) {
        // The cap ends both passes at once. Skipped entries take no place under it.
        if (out.size() >= kSnapshotAreaPointLimit) return out;
        // Empty or inverted rectangles are skipped, for example x1 = x2 = 10.
        if (e.x1 >= e.x2 || e.y1 >= e.y2) continue;
        // The midpoint of two 32-bit values always fits; only the sum is wide.
        out.push_back({name, static_cast<std::int32_t>((std::int64_t{e.x1} + e.x2) / 2),
                       static_cast<std::int32_t>((std::int64_t{e.y1} + e.y2) / 2)});
      }
    }
  }
  return out;
}

// A source under the game root gives its path below the root, passed through normalize_game_path.
// Otherwise the file name is used. A path with no file name, or one that is "." or "..", falls
// back to the memory name.
std::string mounted_archive_name(const fs::path* source, const fs::path& game_root) {
  if (!source) return std::string(kMemoryArchiveName);
  if (!game_root.empty()) {
    const auto rest = path_below(*source, game_root);
    if (rest && !rest->empty()) return normalize_game_path(path_text(rest->generic_string()));
  }
  const fs::path last = source->filename();
  if (last.empty() || last == "." || last == "..") return std::string(kMemoryArchiveName);
  return path_text(last.native());
}

InspectSnapshot build_inspect_snapshot(const Runtime& rt) {
  // rt.host is dereferenced unchecked, so the runtime must have a host.
  const RuntimeHost& host = *rt.host;
  const VmState& vm = rt.vm.state;
  InspectSnapshot s;

  s.startup_script = normalize_game_path(rt.start_script());
  s.current_script = normalize_game_path(vm.script_name);
  s.pc = vm.pc;
  s.current_line = vm.current_line;
  s.step_count = rt.vm.executed_count;
  s.rng_state = vm.rng_state;
  s.proc_count = vm.procs.size();
  s.profile = vm.profile;
  s.halted_by_exit = vm.halted_by_exit;
  s.wait_state = wait_state_text(vm.wait_state);

  // Left empty unless the VM is waiting on a selection.
  if (const auto* select = std::get_if<WaitState::WaitSelect>(&vm.wait_state.value)) {
    s.active_choices = select->choices;
  }
  // Taken from the choice regions whatever the wait state.
  s.active_hit_hotspots = hotspot_centres(host.screens.choice_regions);
  s.area_hotspot_entries = area_hotspots(host.scene.area_tables.get());
  s.area_hotspots.reserve(s.area_hotspot_entries.size());
  // Holds the same points as area_hotspot_entries, in the same order, without their table names.
  for (const AreaHotspotEntry& e : s.area_hotspot_entries) s.area_hotspots.push_back({e.x, e.y});

  s.stats = host.stats;

  const std::size_t frames = vm.call_stack.size();
  // Keeps the newest frames, oldest first. With 40 frames, i runs from 8 to 39; with 5 frames,
  // from 0 to 4. The min keeps the start from wrapping below zero.
  for (std::size_t i = frames - std::min(frames, kSnapshotCallFrameLimit); i < frames; ++i) {
    const CallFrame& f = vm.call_stack[i];
    s.call_frames.push_back(
        {std::string(call_kind_name(f.kind)), normalize_game_path(f.script_name), f.return_pc});
  }
  const std::size_t depth = vm.eval_stack.size();
  s.eval_stack_depth = depth;
  // Keeps the top 8 values of the stack by the same scheme, with the deepest first.
  for (std::size_t i = depth - std::min(depth, kSnapshotStackTopLimit); i < depth; ++i) {
    const VmValue& v = vm.eval_stack[i];
    s.eval_stack_top.push_back({v.is_str(), v.to_int(), v.str_bytes().size()});
  }
  s.trace = rt.vm.trace.entries();

  s.flag8 = summarize_flag8(vm.flag8);
  s.flag16 = summarize_flag16(vm.flag16);
  s.globals = summarize_globals(vm.globals);
  // summarize_globals counts only integers, so the rest of the bank are texts.
  s.globals_text_count = vm.globals.size() - s.globals.count;
  // System variables get no digest, only a text count and up to 64 of the lowest-indexed non-zero
  // integers.
  for (std::size_t i = 0; i < vm.sysvars.size(); ++i) {
    const VmValue& v = vm.sysvars[i];
    if (v.is_str()) {
      ++s.sysvar_text_count;
    } else if (v.to_int() != 0 && s.sysvar_samples.size() < kSnapshotSampleLimit) {
      s.sysvar_samples.emplace(std::to_string(i), v.to_int());
    }
  }
  for (const VmValue& v : vm.locals) ++(v.is_str() ? s.locals_text_count : s.locals_int_count);
  s.mem_buf_digest = digest_hex(fnv1a64(vm.mem_buf));
  s.file_buf_digest = digest_hex(fnv1a64(vm.file_buf));
  s.mem_buf_len = vm.mem_buf.size();
  s.file_buf_len = vm.file_buf.size();

  for (const MissingAsset& m : host.files.assets.missing_assets()) {
    s.missing_assets.push_back({m.path, m.kind});
  }
  for (const ArchiveMount& mount : host.files.assets.archives()) {
    const MountedArchive& archive = mount.archive;
    s.archives.push_back(
        {mounted_archive_name(archive.source_path(), host.files.assets.game_root()),
         std::string(archive_layout_name(archive.layout())), archive.entries().size(), mount.kind});
  }
  const auto& layers = host.scene.layers.layers();
  // Absent layers are skipped. Layer 0 is always reported visible. Any other layer is visible
  // unless sprites_visible holds false for its index, and a layer with no entry counts as visible.
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (!layers[i]) continue;
    bool visible = true;
    if (i > 0) {
      const auto it = host.scene.sprites_visible.get().find(static_cast<std::int32_t>(i));
      visible = it == host.scene.sprites_visible.get().end() || it->second;
    }
    s.layers.push_back({i, layers[i]->width, layers[i]->height, visible});
  }
  s.image_cache_count = host.scene.image_cache.size();
  s.sound_cache_count = host.audio.sound_cache.size();
  for (const VoiceSnapshot& v : host.audio.mixer.snapshot().voices) {
    if (v.state == VoiceState::Playing) ++s.playing_voices;
  }
  // Copies the MovieClock part of the host's movie. The loaded name is then normalized, and
  // dropped if normalizing leaves it empty.
  s.movie = static_cast<const MovieClock&>(host.movie);
  if (s.movie.loaded_name) {
    std::string name = normalize_game_path(*s.movie.loaded_name);
    s.movie.loaded_name.reset();
    if (!name.empty()) s.movie.loaded_name = std::move(name);
  }
  s.frame_generation = rt.frame_generation();
  s.width = rt.frame_width();
  s.height = rt.frame_height();
  s.audio_frames_rendered = rt.counters().audio_frames_mixed();

  s.auto_mode = rt.run_state().auto_mode();
  s.skip_mode = rt.run_state().skip_toggle();
  s.fast_forward = rt.run_state().skip_held();
  s.hide_ui = host.screens.view().window_hidden;
  s.backlog_open = host.screens.view().backlog_open;

  // Keys become text through unhandled_syscall_key, so the report's map is ordered by that text
  // rather than by the numeric pair.
  for (const auto& [call, count] : vm.unhandled_syscalls) {
    s.unhandled_syscalls.emplace(unhandled_syscall_key(call.first, call.second), count);
  }
  return s;
}

}  // namespace quorel
