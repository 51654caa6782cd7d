// The start of music: the first play of a three-minute Ogg Vorbis track
// (read the file, open the stream, start the voice) against a replay from the
// sound cache, and what the decode then costs the ticks that play it. A mono
// 22.05 kHz track fits the cache (at most 4,000,000 samples); a stereo
// 44.1 kHz one does not and is decoded again on every play.
//   first play        the audio_command that starts the track
//   first play ticks  a tick's mixing while the track is decoded as it plays
//                     (per 1/60 s tick: mean, 99.9th percentile, worst), next
//                     to ticks_cached: the mean from a cached decode
//   cached replay     the audio_command that starts it from the cache
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "fixtures/audio/vorbis_fixture.h"
#include "fixtures/runtime/scene_game.h"

namespace quorel {
namespace {

constexpr long kSeconds = 180;
constexpr double kTick = 1.0 / 60.0;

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

  RuntimeHost& host() { return *game->rt->host; }

  void play() {
    host().audio_command(AudioBus::Music, AudioCommand{AudioCommand::Play{"bgm.ogg", 0, true}});
  }

  // Ticks (mixing the music) until its decode is cached.
  bool play_until_cached() {
    play();
    for (int i = 0; i < 60 * (kSeconds + 10) && host().audio.sound_cache.size() == 0; ++i) tick();
    return host().audio.sound_cache.size() == 1;
  }

  void tick() {
    game->rt->tick(kTick);
    game->rt->audio_ring()->discard();
  }
};

void BM_MusicFirstPlay(benchmark::State& st) {
  MusicGame g(static_cast<int>(st.range(0)), st.range(1));
  for (auto _ : st) {
    g.host().audio.sound_cache.clear();
    g.play();
  }
  if (g.host().audio.channel_voices.empty()) st.SkipWithError("nothing played");
}
BENCHMARK(BM_MusicFirstPlay)->Args({1, 22050})->Args({2, 44100})->Unit(benchmark::kMillisecond);

// A tick playing music being decoded; the track starts again (untimed) when
// it nears its end, so every timed tick decodes.
void BM_MusicFirstPlayTicks(benchmark::State& st) {
  MusicGame g(static_cast<int>(st.range(0)), st.range(1));
  g.tick();  // the game's own first tick
  g.play();
  std::vector<double> times;
  int ticks = 0;
  for (auto _ : st) {
    if (++ticks == 60 * (kSeconds - 5)) {
      st.PauseTiming();
      g.host().audio.sound_cache.clear();
      g.play();
      ticks = 0;
      st.ResumeTiming();
    }
    const auto t0 = std::chrono::steady_clock::now();
    g.tick();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  // The slow end of the ticks: a stall would show here (one preempted tick
  // on a busy machine shows as the worst, not here).
  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    st.counters["p999_tick_ms"] = times[times.size() * 999 / 1000] * 1e3;
    st.counters["worst_tick_ms"] = times.back() * 1e3;
  }
  // The same ticks with the sound already decoded, for comparison.
  MusicGame cached(1, 22050);
  if (!cached.play_until_cached()) st.SkipWithError("not cached");
  cached.play();
  for (int i = 0; i < 10; ++i) cached.tick();
  constexpr int kCachedTicks = 600;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kCachedTicks; ++i) cached.tick();
  st.counters["ticks_cached_us"] =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kCachedTicks *
      1e6;
}
BENCHMARK(BM_MusicFirstPlayTicks)->Args({1, 22050})->Args({2, 44100})->Unit(benchmark::kMicrosecond);

void BM_MusicCachedReplay(benchmark::State& st) {
  MusicGame g(1, 22050);
  if (!g.play_until_cached()) st.SkipWithError("not cached");
  for (auto _ : st) g.play();
}
BENCHMARK(BM_MusicCachedReplay)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorel
