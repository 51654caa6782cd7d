/*
 * Plays the start script's effect sounds on the mixer and records the mix. Each sound is decoded
 * to the output rate and started on the effect bus. The mixer is then driven a tick at a time
 * through a sample ring until the bus goes quiet or the tick cap is hit. The drained samples
 * become the WAV file, the frame count and the peak.
 */
#include "demo/play_audio.h"

#include <cstdlib>

#include "audio/decode.h"
#include "audio/mixer.h"
#include "audio/ringbuf.h"
#include "demo/output_file.h"
#include "encoding/encoding.h"
#include "fixtures/audio/wav_fixture.h"

namespace quorel::demo {
namespace {

// Ten seconds of ticks at most, whatever the sounds' lengths.
constexpr std::uint64_t kMaxTicks = 10 * kTicksPerSecond;

std::string_view format_name(AudioFormat f) {
  switch (f) {
    case AudioFormat::Ogg:
      return "ogg";
    case AudioFormat::Wav:
      return "wav";
    case AudioFormat::Mp3:
      return "mp3";
    case AudioFormat::Unknown:
      break;
  }
  return "unknown";
}

// Answers the text after the last dot as a decoding hint: "se_chime.wav" gives "wav", and a name
// without a dot gives none.
std::optional<std::string_view> extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return name.substr(dot + 1);
}

// The gain of an INI volume on the effect bus, as the engine sets it up.
float effect_gain(const GameSettings& s) {
  // With the INI's effect switch off the gain is 0, so the sounds still play and are reported but
  // mix silent.
  return s.effect_iseffect ? ini_volume_gain(s.effect_volume, 3) : 0.0f;
}

}  // namespace

Result<AudioReport, DemoError> play_effect_sounds(const OpenedGame& game,
                                                  const std::filesystem::path& wav_path) {
  AudioReport report;
  const float gain = effect_gain(game.settings);
  Mixer mixer(kOutputRate, {1.0f, gain, 1.0f, 1.0f});

  for (const Bytes& raw_name : game.scan.effect_sounds) {
    const std::string name = decode_text(game.encoding, raw_name);
    auto bytes = game.assets.open_logged(ResourceKind::Effect, name);
    if (!bytes) continue;  // recorded as missing
    auto decoded = decode_audio(*bytes, extension_of(name), kOutputRate);
    if (!decoded) return Err(demo_failure("audio", name + ": " + decoded.error().message()));
    // Filled in before the decoded sound is moved into the mixer; the frame count divides the
    // interleaved samples by the channel count, and 0 channels gives 0 frames.
    PlayedSound played{name, std::string(format_name(decoded->format)), decoded->sample_rate,
                       decoded->channels,
                       decoded->channels ? decoded->samples.size() / decoded->channels : 0};
    PlayRequest request;
    request.bus = kMixerBusEffect;
    request.volume = gain;
    if (auto id = mixer.play(std::move(*decoded), request); !id) {
      return Err(demo_failure("audio", name + ": " + id.error().message()));
    }
    report.sounds.push_back(std::move(played));
  }

  // One second of stereo, as the engine's ring; each tick queues its share
  // and the "audio thread" drains whatever is queued.
  const auto ring = AudioRing::create(2ull * kOutputRate);
  // At 44100 Hz and 60 ticks a second this is 735 frames, so the 1470-sample block holds one tick
  // of stereo.
  const std::uint64_t frames_per_tick = kOutputRate / kTicksPerSecond;
  std::vector<std::int16_t> pcm;
  std::vector<std::int16_t> block(2 * frames_per_tick);
  // A do-while, so at least one tick runs even when no sound started; the cap of 600 ticks bounds
  // a sound that never ends.
  do {
    ring->fill_from_mixer(mixer, frames_per_tick);
    for (std::uint64_t n; (n = ring->read_i16(block.data(), block.size())) > 0;) {
      pcm.insert(pcm.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    }
    ++report.ticks;
  } while (mixer.is_bus_playing(kMixerBusEffect) && report.ticks < kMaxTicks);

  report.frames = pcm.size() / 2;
  // Widened to 32 bits first so that -32768 gives 32768 without overflow.
  for (const std::int16_t v : pcm) report.peak = std::max(report.peak, std::abs(std::int32_t{v}));
  const fixtures::audio::ByteVec wav = fixtures::audio::make_wav(
      fixtures::audio::wav_spec(1, 2, kOutputRate, 16), fixtures::audio::pcm16(pcm));
  QUOREL_TRY_VOID(write_output_file(wav_path, wav));
  return report;
}

}  // namespace quorel::demo
