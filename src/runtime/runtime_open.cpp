// Opening a game directory: mount it once and probe it, read its settings,
// build the host, choose the start script, profile and text encoding, and
// read the two shared save files. Nothing here fails the opening.
#include <algorithm>

#include "arc/file_io.h"
#include "arc/probing.h"
#include "ini/ini.h"
#include "runtime/opening_steps.h"
#include "runtime/runtime.h"
#include "vm/flags.h"
#include "vm/save_names.h"

namespace quorel {
namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kSystemFlagSlot = 0;

// The game mounted once for both the probe and the run (mounting reads the
// index of every archive); a folder that cannot be mounted is probed as
// nothing and runs from its root alone.
AssetFs mount_or_root_only(const fs::path& root, const std::shared_ptr<const GameFiles>& files,
                           GameProbe& probe) {
  auto mounted = mount_game_dir(root, files);
  if (mounted) {
    probe = probe_mounted(root, *mounted);
    return std::move(mounted).value();
  }
  probe = GameProbe{};
  AssetFs bare(root, files);
  bare.add_base_dir(root);
  return bare;
}

GameSettings read_settings(const AssetFs& assets) {
  if (const auto& ini = assets.settings_ini()) {
    if (auto bytes = read_whole_file(assets.files(), *ini, kMaxIniBytes)) {
      return GameSettings::from_ini(IniDocument::from_bytes(*bytes));
    }
  }
  return GameSettings::from_ini(IniDocument{});
}

}  // namespace

// The flags that persist across games: their script name and system
// variables are not taken.
void read_shared_save_files(RuntimeHost& host, VmState& state) {
  if (auto bytes = host.read_save_file(std::string(kOneMesFileName))) {
    state.one_mes.bytes = std::move(*bytes);
  }
  if (auto bytes = host.read_save_file(flag_file_name(kSystemFlagSlot))) {
    if (auto flags = FlagStateFile::parse(*bytes)) {
      state.flag8 = std::move(flags->flag8);
      state.flag16 = std::move(flags->flag16);
      state.globals = std::move(flags->globals);
      state.mem_buf = std::move(flags->mem_buf);
    }
  }
}

Runtime::Runtime(std::unique_ptr<RuntimeHost> host_in, RuntimeConfig config_in,
                 GameProbe probe_in, std::string start_script_in, VmState state)
    : host(std::move(host_in)),
      vm(std::move(state)),
      config_(std::move(config_in)),
      probe_(std::move(probe_in)),
      start_script_(std::move(start_script_in)) {}

Result<std::unique_ptr<Runtime>, RuntimeError> Runtime::open(RuntimeConfig config) {
  const fs::path root(config.game_root);
  GameProbe probe;
  AssetFs assets = mount_or_root_only(root, config.platform.game_files, probe);
  GameSettings settings = read_settings(assets);

  const std::uint32_t rate = config.sample_rate == 0 ? kDefaultSampleRate : config.sample_rate;
  const std::uint32_t width = std::max(probe.width, 1u);
  const std::uint32_t height = std::max(probe.height, 1u);
  auto host = std::make_unique<RuntimeHost>(std::move(assets), fs::path(config.save_root),
                                            std::move(settings), width, height, rate,
                                            config.fonts_dir, config.platform);
  host->log_sink = config.log_sink;
  for (const std::string& warning : probe.warnings) host->log(warning);

  std::string start = choose_start_script(host->files.assets, probe);
  const bool two_table = uses_two_table(probe);
  const ProfileChoice profile = choose_profile(host->files.assets, probe, two_table);
  const TextEncoding encoding = apply_encoding_option(
      config.encoding_option, sample_script_strings(host->files.assets, two_table));

  VmState state = VmState::create(profile.profile);
  state.screen_width = static_cast<std::int32_t>(width);
  state.screen_height = static_cast<std::int32_t>(height);
  state.gen1_movie_v0 = profile.gen1_movie_v0;
  state.text_encoding = encoding;
  host->dialogue.set_text_encoding(encoding);

  // A slot save cut short after its commit is finished; temporaries of
  // writes cut short before theirs are dropped (their old files are intact).
  // One that cannot be finished now waits for a later opening; until then
  // its slot neither loads nor saves.
  host->save_folder().recover();
  read_shared_save_files(*host, state);

  std::unique_ptr<Runtime> rt(new Runtime(std::move(host), std::move(config), std::move(probe),
                                          std::move(start), std::move(state)));
  rt->kept_.start(width, height);
  rt->screen_width_ = width;
  rt->screen_height_ = height;
  rt->audio_ring_ = AudioRing::create(2ull * rate);
  return rt;
}

std::size_t Runtime::set_system_fallback_fonts(std::vector<std::string> paths) {
  auto& files = host->translation.edit().text_context.fallback_font_files;
  files.assign(paths.begin(), paths.end());
  return files.size();
}

Result<void, RuntimeError> Runtime::add_font_file(const std::string& path) {
  return host->add_font_file(path);
}

Result<void, RuntimeError> Runtime::set_custom_font(const std::optional<std::string>& path) {
  if (!path) return host->set_custom_font(std::nullopt);
  return host->set_custom_font(fs::path(*path));
}

}  // namespace quorel
