// Sounds, animation slots, movies and the 3D map as the scripts drive them.
// Until these are filled in they answer as a host without media does:
// nothing plays, nothing is busy, no map is loaded.
#include "runtime/runtime_host.h"

namespace quorel {

void RuntimeHost::anime_command(const AnimeCommand&) {}

bool RuntimeHost::anime_busy(const AnimeQuery&) { return false; }

void RuntimeHost::audio_command(AudioBus, const AudioCommand&) {}

bool RuntimeHost::audio_busy(AudioBus, std::int32_t, bool) { return false; }

void RuntimeHost::movie_command(const MovieCommand&) {}

bool RuntimeHost::movie_playing() { return movie.playing; }

void RuntimeHost::map3d_display(std::uint8_t, std::int32_t) {}

std::optional<std::int32_t> RuntimeHost::map3d_command(const Map3dCommand&) {
  return std::nullopt;
}

std::optional<Map3dPosition> RuntimeHost::map3d_position() { return std::nullopt; }

std::pair<ResourceKind, std::vector<std::string>> audio_file_candidates(AudioBus,
                                                                        std::string_view name) {
  return {ResourceKind::Effect, {std::string(name)}};
}

}  // namespace quorel
