// The decode hitch of music: the first play of a three-minute Ogg Vorbis
// track (read, decode, convert, start) against a replay from the sound cache
// (copy, convert, start). A mono 22.05 kHz track fits the cache (at most
// 4,000,000 samples); a stereo 44.1 kHz one does not and decodes on every play.
#include <benchmark/benchmark.h>

#include <memory>

#include "fixtures/audio/vorbis_fixture.h"
#include "fixtures/runtime/scene_game.h"

namespace quorel {
namespace {

constexpr long kSeconds = 180;

struct MusicGame {
  std::unique_ptr<fixtures::SceneGame> game;

  MusicGame(int channels, long rate) {
    const auto wave = fixtures::audio::sine_wave(static_cast<std::uint64_t>(kSeconds * rate),
                                                 channels, rate, 440.0, 0.3f);
    const auto ogg = fixtures::audio::encode_ogg_vorbis(wave, channels, rate);
    game = std::make_unique<fixtures::SceneGame>(
        fixtures::scene_script([](fixtures::MesAssembler& a) { fixtures::click_wait(a, false); }),
        fixtures::SceneOptions{}, [&](fixtures::TempGameDir& g) { g.write("bgm.ogg", ogg); });
  }

  void play() {
    game->rt->host->audio_command(AudioBus::Music,
                                  AudioCommand{AudioCommand::Play{"bgm.ogg", 0, true}});
  }
};

void BM_MusicFirstPlay(benchmark::State& st) {
  MusicGame g(static_cast<int>(st.range(0)), st.range(1));
  for (auto _ : st) {
    g.game->rt->host->sound_cache.clear();
    g.play();
  }
  if (g.game->rt->host->channel_voices.empty()) st.SkipWithError("nothing played");
}
BENCHMARK(BM_MusicFirstPlay)->Args({1, 22050})->Args({2, 44100})->Unit(benchmark::kMillisecond);

void BM_MusicCachedReplay(benchmark::State& st) {
  MusicGame g(1, 22050);
  g.play();
  if (g.game->rt->host->sound_cache.size() != 1) st.SkipWithError("not cached");
  for (auto _ : st) g.play();
}
BENCHMARK(BM_MusicCachedReplay)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorel
