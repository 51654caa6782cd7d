// What the runtime's fuzz targets share: folders of the run's own and one
// booted runtime over them (opening loads fonts, far slower than a run),
// put back before every input to where inputs start.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fixtures/runtime/unsynced_save_io.h"
#include "runtime/runtime.h"

namespace quorel::fuzz {

// A folder of the run's own, removed when the run ends.
struct TempFolder {
  std::filesystem::path path;
  explicit TempFolder(const char* stem) {
    std::string tmpl = (std::filesystem::temp_directory_path() / stem).string();
    if (mkdtemp(tmpl.data()) == nullptr) __builtin_trap();
    path = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// An empty game with a small screen: clearing, drawing and composing cost
// by the pixel, and a run does each many times.
inline const TempFolder& game_folder() {
  static const TempFolder folder("quorel_fuzz_game_XXXXXX");
  static const bool written = [] {
    std::ofstream(folder.path / "quorel.ini", std::ios::binary)
        << "[display]\r\nwidth=160\r\nheight=120\r\n";
    return true;
  }();
  (void)written;
  return folder;
}

inline const TempFolder& save_folder() {
  static const TempFolder folder("quorel_fuzz_save_XXXXXX");
  return folder;
}

// One runtime for the whole run, booted on the empty game, and the VM
// state boot left it in.
struct Booted {
  std::unique_ptr<Runtime> rt;
  VmState state;
};

inline const Booted& booted() {
  // The folders are made first, so removed after the runtime.
  (void)game_folder();
  (void)save_folder();
  static const Booted made = [] {
    RuntimeConfig c;
    c.game_root = game_folder().path.string();
    c.save_root = save_folder().path.string();
    auto opened = Runtime::open(c);
    if (!opened) __builtin_trap();
    auto r = std::move(opened).value();
    r->host->set_save_io(std::make_shared<fixtures::UnsyncedSaveIo>());
    if (!r->boot()) __builtin_trap();
    VmState state = r->vm.state;
    return Booted{std::move(r), std::move(state)};
  }();
  return made;
}

inline Runtime& booted_runtime() { return *booted().rt; }

// Back to where every input starts: the VM as boot left it, the host as a
// restart leaves it, and neither the counters, the settings nor the save
// files an earlier input wrote, so that an input does the same alone as in
// a run.
inline void start_over(Runtime& rt) {
  rt.vm = Vm(booted().state);
  RuntimeHost& host = *rt.host;
  host.reset();
  host.stats = RuntimeStats{};
  host.files.clear_setting_overrides();
  host.dialogue.set_font(host.files.settings.font_face, 0);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(save_folder().path, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
  }
  for (const auto kind : {HostCommand::Kind::SetSkip, HostCommand::Kind::SetSkipHeld,
                          HostCommand::Kind::SetAuto}) {
    (void)rt.apply_command(HostCommand::of(kind));  // off; auto off also zeroes its timer
  }
}

}  // namespace quorel::fuzz
