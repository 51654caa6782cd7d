// Save slots: saving a slot's files as one commit, loading it from its
// snapshot or, when that is not usable, rebuilding the game from its flag
// files; and the built-in screens' use of both.
#include <algorithm>
#include <set>

#include "common/ascii.h"
#include "common/format.h"
#include "runtime/runtime.h"
#include "runtime/slot_labels.h"
#include "runtime/slot_snapshot/runtime_save_snapshot.h"
#include "vm/flags.h"
#include "vm/save_names.h"

namespace quorel {

namespace {

constexpr std::uint64_t kLibraryLoadSteps = 16384;
constexpr int kFastForwardPasses = 32;
constexpr std::uint64_t kFastForwardSteps = 4096;
constexpr std::uint32_t kFastForwardEffectMs = 16;
constexpr std::uint32_t kFastForwardTimerMs = 10000;
constexpr std::size_t kSnapshotInitialBytes = 128;

ByteView view_of(const std::string& text) {
  return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// One pass's end of a wait: timers move on by a fixed stride, effects and
// yields end; anything else stays.
void end_wait_for_fast_forward(WaitState& wait) {
  if (auto* timer = std::get_if<WaitState::WaitTimer>(&wait.value)) {
    timer->elapsed_ms = timer->elapsed_ms > UINT32_MAX - kFastForwardTimerMs
                            ? UINT32_MAX
                            : timer->elapsed_ms + kFastForwardTimerMs;
    if (timer->skippable || timer->elapsed_ms >= timer->duration_ms) wait = WaitState::Running{};
  } else if (wait.is<WaitState::WaitEffect>() || wait.is<WaitState::Yield>()) {
    wait = WaitState::Running{};
  }
}

// True when a save of this slot was committed and could not be finished:
// its files may be partly of two saves until a later opening finishes it.
bool commit_unfinished(const std::set<std::string>& unfinished, std::int32_t slot) {
  for (const std::string& name : {flag_file_name(slot), save_data_file_name(slot),
                                  thumbnail_file_name(slot), snapshot_file_name(slot)}) {
    if (unfinished.contains(ascii_lower(name))) return true;
  }
  return false;
}

RuntimeError unfinished_save_error(std::int32_t slot) {
  return RuntimeError::runtime(format("save slot {} has an unfinished save", flag_file_name(slot)));
}

}  // namespace

bool Runtime::slot_exists(std::int32_t slot) const {
  return slot_files_exist(host->save_folder(), slot);
}

Result<void, RuntimeError> Runtime::save_slot(std::int32_t slot) {
  const SaveFolder folder = host->save_folder();
  // A save cut short earlier is finished first, so its files cannot land on
  // top of this one later; one that cannot be finished now would, so this
  // save waits for it.
  if (commit_unfinished(folder.recover(), slot)) return Err{unfinished_save_error(slot)};

  const std::string flag_name = flag_file_name(slot);
  const std::string snapshot_name = snapshot_file_name(slot);

  store_call_stack(vm);
  const Bytes flag = flag_state(vm).write();
  const Bytes metadata = vm.state.save_metadata.write();
  const std::optional<Bytes> thumbnail =
      host->capture_screen(kSaveThumbnailWidth, kSaveThumbnailHeight);

  RuntimeSaveSnapshot snapshot;
  snapshot.version = kSnapshotVersion;
  snapshot.state = vm.state;
  snapshot.host = host->capture_snapshot();
  std::string json;
  json.reserve(kSnapshotInitialBytes);
  snapshot.to_json(json);

  // The flag file makes the old snapshot stale at once; the new snapshot
  // comes last, so a snapshot is never newer than the files beside it.
  // The metadata and the thumbnail may be left out (no room, say); the
  // slot's old ones go then. The read-message bits are shared by every slot
  // and keep their old file.
  std::vector<CommittedFile> files;
  files.push_back({flag_name, flag, true, snapshot_name});
  files.push_back({save_data_file_name(slot), metadata, false, std::nullopt, true});
  files.push_back({std::string(kOneMesFileName), vm.state.one_mes.bytes, false, std::nullopt});
  std::optional<ByteView> thumbnail_bytes;
  if (thumbnail) thumbnail_bytes = ByteView(*thumbnail);
  files.push_back({thumbnail_file_name(slot), thumbnail_bytes, false, std::nullopt, true});
  files.push_back({snapshot_name, view_of(json), true, std::nullopt});

  auto committed = folder.write_committed(files);
  const std::size_t written = committed ? *committed : committed.error().written;
  for (std::size_t i = 0; i < written; ++i) saturating_increment(host->stats.saves_written);
  if (!committed) {
    const CommitError& e = committed.error();
    host->log(format("write(<save>/{}) failed: {}", e.name, e.os.text));
    return Err{RuntimeError::runtime(format("failed writing {}", e.name))};
  }
  counters_.count_slot_save();
  return {};
}

bool Runtime::load_snapshot(RuntimeSaveSnapshot snapshot) {
  // The script the program counter runs in must load, or the snapshot is of
  // no use; the others are only needed when the game returns to them.
  const VmState& saved = snapshot.state;
  if (!saved.script_name.empty() &&
      !vm.find_or_load_script(as_bytes(saved.script_name), *host)) {
    return false;
  }
  const auto load_quietly = [&](const std::string& name) {
    if (!name.empty()) (void)vm.find_or_load_script(as_bytes(name), *host);
  };
  for (const CallFrame& frame : saved.call_stack) load_quietly(frame.script_name);
  for (const auto& [id, proc] : saved.procs) load_quietly(proc.script_name);

  vm.state = std::move(snapshot.state);
  if (vm.state.screen_width < 1) vm.state.screen_width = static_cast<std::int32_t>(screen_width_);
  if (vm.state.screen_height < 1) {
    vm.state.screen_height = static_cast<std::int32_t>(screen_height_);
  }
  if (snapshot.host) {
    host->restore_snapshot(*snapshot.host);
  } else {
    host->screens.show_screen(SystemScreen::Closed);
  }
  refresh_frame();
  return true;
}

Result<void, RuntimeError> Runtime::load_slot(std::int32_t slot) {
  // A save of this slot that cannot be finished now would load as a mix of
  // two saves: nothing is loaded until an opening finishes it.
  if (commit_unfinished(host->save_folder().recover(), slot)) {
    return Err{unfinished_save_error(slot)};
  }

  if (auto bytes = host->read_save_file(snapshot_file_name(slot))) {
    if (auto snapshot = RuntimeSaveSnapshot::from_json(*bytes)) {
      if (load_snapshot(std::move(snapshot).value())) return {};
    }
  }
  return load_flag_files(slot);
}

Result<void, RuntimeError> Runtime::load_flag_files(std::int32_t slot) {
  const std::string flag_name = flag_file_name(slot);
  const auto bytes = host->read_save_file(flag_name);
  if (!bytes) return Err{RuntimeError::runtime(format("save slot {} not found", flag_name))};
  auto parsed = FlagStateFile::parse(*bytes);
  if (!parsed) return Err{RuntimeError(std::move(parsed).error())};
  FlagStateFile flags = std::move(parsed).value();

  if (vm.state.procs.empty() && probe_.has_library) {
    if (auto library = host->load_script(as_bytes(kLibraryScript))) {
      vm.start_script(std::move(library).value());
      (void)vm.run_steps(*host, kLibraryLoadSteps);
    }
  }
  host->reset();
  if (auto metadata = host->read_save_file(save_data_file_name(slot))) {
    if (auto table = SaveMetadataTable::parse(*metadata)) {
      vm.state.save_metadata = std::move(table).value();
    }
  }
  vm.state.sysvars = std::move(flags.sysvars);
  vm.state.flag8 = std::move(flags.flag8);
  vm.state.flag16 = std::move(flags.flag16);
  vm.state.globals = std::move(flags.globals);
  vm.state.mem_buf = std::move(flags.mem_buf);

  const auto mode_index = static_cast<std::size_t>(vm.state.text_mode_index());
  if (vm.state.sysvars.size() <= mode_index) {
    vm.state.sysvars.resize(mode_index + 1, VmValue::of_int(0));
  }
  VmValue& mode = vm.state.sysvars[mode_index];
  mode = VmValue::of_int(
      static_cast<std::int32_t>((mode.is_int() ? static_cast<std::uint32_t>(mode.to_int()) : 0u) |
                                kTextModeFlagLoaded));

  const auto restored = restore_call_stack(vm, *host);
  if ((!restored || !*restored) && !flags.name.empty()) {
    if (auto script = host->load_script(as_bytes(flags.name))) {
      vm.start_script(std::move(script).value());
    }
  }

  if (vm.state.wait_state.running() && !vm.state.script_name.empty()) {
    const bool skip_before = host->scene.skip_active;
    host->scene.skip_active = true;
    for (int pass = 0; pass < kFastForwardPasses && vm.state.wait_state.running(); ++pass) {
      if (!vm.run_steps(*host, kFastForwardSteps)) break;
      host->advance_effects(kFastForwardEffectMs, true);
      end_wait_for_fast_forward(vm.state.wait_state);
    }
    host->scene.skip_active = skip_before;
  }

  host->render_map3d_now();
  refresh_frame();
  return {};
}

void Runtime::pick_slot(std::int32_t slot, bool show_failures) {
  if (host->screens.view().system_screen == SystemScreen::Load) {
    if (!slot_exists(slot)) {
      host->screens.show_status(format("Slot {:02} is empty", slot));
    } else if (auto loaded = load_slot(slot)) {
      host->screens.show_screen(SystemScreen::Closed);
    } else if (show_failures) {
      host->screens.show_status(format("Load failed: {}", loaded.error().message()));
    }
  } else if (host->screens.view().system_screen == SystemScreen::Save) {
    if (auto saved = save_slot(slot)) {
      host->screens.show_status(format("Saved to Slot {:02}", slot));
    } else if (show_failures) {
      host->screens.show_status(format("Save failed: {}", saved.error().message()));
    }
  }
  refresh_frame();
}

}  // namespace quorel
