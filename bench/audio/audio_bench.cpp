// Hot paths of the audio component, each beside a memcpy of the same bytes:
// mixing 16 voices (one frame tick of 44.1 kHz per iteration; "realtime_x" is
// the real-time factor), conversion to stereo at the output rate, the audio
// thread's read_i16, and decoding three minutes of WAV, Ogg Vorbis and MP3.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio/decode.h"
#include "audio/mixer.h"
#include "audio/ringbuf.h"
#include "benchmarking/timed_loop.h"
#include "fixtures/audio/vorbis_fixture.h"
#include "fixtures/audio/wav_fixture.h"

namespace quorel {
namespace {

constexpr std::uint32_t kRate = 44100;

void memcpy_bytes(benchmark::State& state, std::size_t bytes) {
  std::vector<char> src(bytes, 1), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

DecodedAudio stereo_tone(std::uint64_t frames, std::uint32_t rate, double freq) {
  DecodedAudio d;
  d.sample_rate = rate;
  d.channels = 2;
  const std::vector<float> wave = fixtures::audio::sine_wave(frames, 2, rate, freq, 0.1f);
  d.samples.assign(wave.begin(), wave.end());
  return d;
}

// One frame tick of output at 60 ticks a second: the block the runtime renders.
constexpr std::uint64_t kTickFrames = kRate / 60;

// 16 looping voices on the three buses with pans, rendered in per-tick
// blocks; two of them fade in over 10^5 seconds, so their fades run through
// the whole run (checked at its end). "realtime_x" is the audio time rendered
// per second of work.
void BM_MixerRender16Voices(benchmark::State& state) {
  Mixer mixer(kRate);
  for (int i = 0; i < 16; ++i) {
    PlayRequest r;
    r.bus = static_cast<std::uint8_t>(i % 3);
    r.pan = static_cast<float>(i % 5 - 2) / 2.0f;
    r.volume = 0.5f;
    r.loop_spec = LoopSpec::whole();
    if (i < 2) r.fade_in = 1e5f;
    (void)mixer.play(stereo_tone(3 * kRate + i, kRate, 220.0 + 20 * i), r);
  }
  std::vector<float> out(2 * kTickFrames);
  const double mean = bench::timed_loop(state, [&] {
    mixer.render_into(out.data(), kTickFrames);
    benchmark::DoNotOptimize(out.data());
  });
  std::size_t fading = 0;
  for (const VoiceSnapshot& v : mixer.snapshot().voices) fading += v.fading ? 1 : 0;
  if (fading != 2) state.SkipWithError("a fade ended before the run did");
  state.counters["realtime_x"] = mean > 0 ? static_cast<double>(kTickFrames) / kRate / mean : 0.0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 16 * kTickFrames * 8));
  bench::set_memcpy_ratio(state, mean, 16 * kTickFrames * 8);
}
BENCHMARK(BM_MixerRender16Voices)->Unit(benchmark::kMicrosecond)->UseManualTime();

// The voices' samples of one tick.
void BM_MemcpyMixerInput(benchmark::State& state) { memcpy_bytes(state, 16 * kTickFrames * 8); }
BENCHMARK(BM_MemcpyMixerInput)->Unit(benchmark::kMicrosecond);

// One second of 22050 Hz mono raised to 44100 Hz stereo.
void BM_ToStereoAtRate(benchmark::State& state) {
  DecodedAudio mono;
  mono.sample_rate = 22050;
  mono.channels = 1;
  const std::vector<float> wave = fixtures::audio::sine_wave(22050, 1, 22050, 440, 0.5f);
  mono.samples.assign(wave.begin(), wave.end());
  for (auto _ : state) {
    auto out = to_stereo_at_rate(mono, kRate);
    benchmark::DoNotOptimize(out->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRate * 8));
}
BENCHMARK(BM_ToStereoAtRate)->Unit(benchmark::kMicrosecond);

void BM_MemcpyToStereoOutput(benchmark::State& state) { memcpy_bytes(state, kRate * 8); }
BENCHMARK(BM_MemcpyToStereoOutput)->Unit(benchmark::kMicrosecond);

// The ring is refilled (untimed) only once every 256 reads.
void BM_ReadI16(benchmark::State& state) {
  AudioRing ring(std::uint64_t{1} << 20);
  std::vector<float> block(ring.capacity());
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(i % 200) / 100 - 1;
  std::vector<std::int16_t> out(4096);
  for (auto _ : state) {
    if (ring.queued() < out.size()) {
      state.PauseTiming();
      ring.write_samples(block.data(), block.size() - ring.queued());
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(ring.read_i16(out.data(), out.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 4096 * 4));
}
BENCHMARK(BM_ReadI16);

void BM_MemcpyReadI16Input(benchmark::State& state) { memcpy_bytes(state, 4096 * 4); }
BENCHMARK(BM_MemcpyReadI16Input);

// Three minutes of each format, built once.
constexpr std::uint64_t kSeconds = 180;

const std::vector<std::uint8_t>& wav_3min() {
  static const std::vector<std::uint8_t> bytes = [] {
    const auto tone = fixtures::audio::sine_wave(kSeconds * kRate, 2, kRate, 440, 0.5f);
    std::vector<std::int16_t> pcm(tone.size());
    for (std::size_t i = 0; i < tone.size(); ++i)
      pcm[i] = static_cast<std::int16_t>(tone[i] * 32767);
    return fixtures::audio::make_wav(fixtures::audio::wav_spec(1, 2, kRate, 16),
                                     fixtures::audio::pcm16(pcm));
  }();
  return bytes;
}

const std::vector<std::uint8_t>& ogg_3min() {
  static const std::vector<std::uint8_t> bytes = [] {
    const auto tone = fixtures::audio::sine_wave(kSeconds * kRate, 2, kRate, 440, 0.5f);
    return fixtures::audio::encode_ogg_vorbis(tone, 2, kRate, {"LOOPSTART=0"}, 7, 0.0f);
  }();
  return bytes;
}

// 180 copies of a one-second MP3 without an info frame: one long stream.
const std::vector<std::uint8_t>& mp3_3min() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::ifstream in(std::string(QUOREL_AUDIO_DATA) + "/tone_22k_notag.mp3", std::ios::binary);
    const std::vector<std::uint8_t> one{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::uint8_t> all;
    for (std::uint64_t i = 0; i < kSeconds; ++i) all.insert(all.end(), one.begin(), one.end());
    return all;
  }();
  return bytes;
}

void decode_bench(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  std::size_t out_bytes = 0;
  for (auto _ : state) {
    auto r = decode_audio(ByteView(bytes.data(), bytes.size()), std::nullopt, kRate);
    if (!r) {
      state.SkipWithError(r.error().message().c_str());
      return;
    }
    out_bytes = r->samples.size() * sizeof(float);
    benchmark::DoNotOptimize(r->samples.data());
  }
  state.counters["decoded_MB"] = static_cast<double>(out_bytes) / 1e6;
  state.counters["realtime_x"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kSeconds), benchmark::Counter::kIsRate);
}

void BM_DecodeWav3Min(benchmark::State& state) { decode_bench(state, wav_3min()); }
BENCHMARK(BM_DecodeWav3Min)->Unit(benchmark::kMillisecond);
void BM_DecodeOgg3Min(benchmark::State& state) { decode_bench(state, ogg_3min()); }
BENCHMARK(BM_DecodeOgg3Min)->Unit(benchmark::kMillisecond);
void BM_DecodeMp33Min(benchmark::State& state) { decode_bench(state, mp3_3min()); }
BENCHMARK(BM_DecodeMp33Min)->Unit(benchmark::kMillisecond);

// The decoded output of three minutes of 44.1 kHz stereo float.
void BM_MemcpyDecoded3Min(benchmark::State& state) { memcpy_bytes(state, kSeconds * kRate * 8); }
BENCHMARK(BM_MemcpyDecoded3Min)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorel
