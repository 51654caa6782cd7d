/*
 * Checks how the runtime host plays media: audio over its buses (which file names are tried,
 * decoding, caching, loop points, skipping, fades and the cache bound), animation slot commands,
 * movie loading and its clock, and 3D map commands with no map loaded. Each test writes files into
 * a TestGame directory and either boots a full runtime, whose ticks run the mixer into the audio
 * ring, or takes a bare host. It drives the host through its command methods and reads back its
 * state: channel_voices binds a (bus, channel) to a mixer voice id, channel_tracks records what
 * was asked, and sound_cache holds decoded sounds under the bus and lowercased name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "fixtures/audio/vorbis_fixture.h"
#include "fixtures/audio/wav_fixture.h"
#include "fixtures/formats/movie_tables.h"
#include "screen_test_support.h"

namespace quorel {
namespace {

using testing::missing_list;
using testing::TestGame;
using testing::tone_wav;

using testing::play;

// Finds the voice bound to a (bus, channel) by looking up its id and then scanning the mixer. It
// gives null when the channel is unbound, and also when the id is stale because the mixer no
// longer holds that voice.
const MixerVoice* voice(const RuntimeHost& h, AudioBus bus, std::int32_t channel) {
  const auto it = h.audio.channel_voices.find({bus, channel});
  if (it == h.audio.channel_voices.end()) return nullptr;
  for (const MixerVoice& v : h.audio.mixer.voices()) {
    if (v.id == it->second) return &v;
  }
  return nullptr;
}

// A bare name gets three candidates: effects (including HEffect) and music try .wav before .ogg,
// voices try .ogg first, and the bare name comes last. Any name with a dot, even one before a
// slash as in "a.b/c", is tried only as given.
TEST(Audio, FileCandidates) {
  struct Case {
    AudioBus bus;
    std::string name;
    ResourceKind kind;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {AudioBus::Effect, "se01", ResourceKind::Effect, {"se01.wav", "se01.ogg", "se01"}},
      {AudioBus::HEffect, "se01", ResourceKind::Effect, {"se01.wav", "se01.ogg", "se01"}},
      {AudioBus::Voice, "se01", ResourceKind::Voice, {"se01.ogg", "se01.wav", "se01"}},
      {AudioBus::Music, "bgm", ResourceKind::Music, {"bgm.wav", "bgm.ogg", "bgm"}},
      {AudioBus::Voice, "se01.OGG", ResourceKind::Voice, {"se01.OGG"}},
      {AudioBus::Effect, "a.b/c", ResourceKind::Effect, {"a.b/c"}},
  };
  for (const Case& c : cases) {
    const auto [kind, names] = audio_file_candidates(c.bus, c.name);
    EXPECT_EQ(kind, c.kind) << c.name;
    EXPECT_EQ(names, c.names) << c.name;
  }
}

TEST(Audio, MusicFromALooseWavPlaysAndIsDecodedOnce) {
  TestGame g;
  g.game.write("bgm01.wav", tone_wav(22050));
  auto rt = g.open();
  ASSERT_TRUE(rt->boot());
  RuntimeHost& h = *rt->host;
  // The name is asked in upper case, but the cache key checked below is "Music:bgm01", in lower
  // case.
  h.audio_command(AudioBus::Music, play("BGM01", 0, true));
  const MixerVoice* v = voice(h, AudioBus::Music, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->bus, kMixerBusMusic);
  EXPECT_EQ(v->key, std::optional<std::uint64_t>(0));
  EXPECT_TRUE(v->loop_start && v->loop_end);  // loops whole
  EXPECT_FLOAT_EQ(v->volume, ini_volume_gain(101, 3));
  EXPECT_EQ(h.audio.channel_tracks.at({AudioBus::Music, 0}), (ChannelTrack{"BGM01", true}));
  EXPECT_NE(h.audio.sound_cache.find("Music:bgm01"), nullptr);
  EXPECT_EQ(h.stats.audio_plays, 1u);

  rt->tick(0.1);
  // The assert needs the ring to hold at least these 4000 samples after a single 0.1 s tick.
  std::vector<std::int16_t> samples(2 * 2000);
  ASSERT_EQ(rt->audio_ring()->read_i16(samples.data(), samples.size()), samples.size());
  EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; }));

  // The decoded sound is reused: the file is not read again.
  std::filesystem::remove(g.game.path("bgm01.wav"));
  h.audio_command(AudioBus::Music, play("bgm01", 0, true));
  ASSERT_NE(voice(h, AudioBus::Music, 0), nullptr);
  EXPECT_EQ(h.audio.mixer.voices().size(), 1u);  // the first one was replaced
  EXPECT_EQ(h.stats.audio_plays, 2u);
  for (const std::string& m : missing_list(h.files.assets))
    EXPECT_FALSE(m.starts_with("Music:")) << m;
}

// A streamed Ogg voice starts with an empty pcm buffer and a feed, and fills as ticks run. It is
// cached only once decoded to its end. 30000 frames at 22050 Hz is about 1.36 s, so 120 more ticks
// (2 s) are enough.
TEST(Audio, OggMusicStartsAtOnceAndIsCachedOnceDecodedToItsEnd) {
  TestGame g;
  const auto wave = fixtures::audio::sine_wave(30000, 1, 22050, 330.0, 0.4f);
  const auto ogg = fixtures::audio::encode_ogg_vorbis(wave, 1, 22050);
  g.game.write("bgm02.ogg", Bytes(ogg.begin(), ogg.end()));
  auto rt = g.open();
  ASSERT_TRUE(rt->boot());
  RuntimeHost& h = *rt->host;
  h.audio_command(AudioBus::Music, play("bgm02.ogg", 0, true));
  const MixerVoice* v = voice(h, AudioBus::Music, 0);
  ASSERT_NE(v, nullptr);
  // Nothing decoded yet: the voice is converted as it plays.
  EXPECT_TRUE(v->feed);
  EXPECT_TRUE(v->pcm.empty());
  EXPECT_TRUE(h.audio_busy(AudioBus::Music, 0, false));
  EXPECT_EQ(h.audio.sound_cache.find("Music:bgm02.ogg"), nullptr);
  rt->tick(1.0 / 60.0);
  v = voice(h, AudioBus::Music, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(v->pcm.empty());
  EXPECT_EQ(h.audio.sound_cache.find("Music:bgm02.ogg"), nullptr);
  // About 1.4 s of music: decoded whole within two seconds of play, then
  // kept, looping whole.
  for (int i = 0; i < 120; ++i) rt->tick(1.0 / 60.0);
  v = voice(h, AudioBus::Music, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(v->feed);
  EXPECT_TRUE(v->loop_start && v->loop_end);
  const CachedSound* cached = h.audio.sound_cache.find("Music:bgm02.ogg");
  ASSERT_NE(cached, nullptr);
  // The cache must match a one-shot decode of the same bytes at 44100 Hz, so streaming must not
  // change the samples.
  const auto whole = decode_audio(Bytes(ogg.begin(), ogg.end()), "ogg", 44100);
  ASSERT_TRUE(whole);
  EXPECT_EQ(cached->audio.samples, whole.value().samples);
  EXPECT_EQ(cached->file_name, "bgm02.ogg");

  // Played again from the cache: the file is not read.
  std::filesystem::remove(g.game.path("bgm02.ogg"));
  h.audio_command(AudioBus::Music, play("bgm02.ogg", 0, true));
  ASSERT_NE(voice(h, AudioBus::Music, 0), nullptr);
  EXPECT_EQ(h.audio.mixer.voices().size(), 1u);
  for (const std::string& m : missing_list(h.files.assets))
    EXPECT_FALSE(m.starts_with("Music:")) << m;
}

// The missing entry takes the bus and the name as asked, not a candidate file name. Nothing is
// bound or counted.
TEST(Audio, AMissingSoundIsRecordedUnderTheNameAsked) {
  TestGame g;
  auto h = g.host();
  h->audio_command(AudioBus::Effect, play("se01", 2));
  EXPECT_EQ(missing_list(h->files.assets), std::vector<std::string>{"Effect:se01"});
  EXPECT_TRUE(h->audio.channel_voices.empty());
  EXPECT_EQ(h->stats.audio_plays, 0u);
}

// se02.wav has a RIFF tag but no valid body, while se02.ogg holds a valid WAV. The single warning
// shows that a file which exists but fails to decode ends the candidate search.
TEST(Audio, ASoundThatDoesNotDecodeIsLoggedAndOthersAreNotTried) {
  TestGame g;
  g.game.write_text("se02.wav", "RIFF" + std::string(100, 'x'));
  g.game.write("se02.ogg", tone_wav(100));
  auto h = g.host();
  h->audio_command(AudioBus::Effect, play("se02", 1));
  EXPECT_TRUE(h->audio.channel_voices.empty());
  ASSERT_EQ(h->stats.warnings.size(), 1u);
  EXPECT_TRUE(h->stats.warnings[0].starts_with("audio decode failed (se02.wav): audio"))
      << h->stats.warnings[0];
}

// Bytes of the project's own MP3 test tone with a run of zeros in its middle,
// longer than the decoder searches for the next frame: the decode fails there.
Bytes mp3_broken_midway() {
  // The double parentheses keep the first iterator from being parsed as a function declaration.
  std::ifstream in(std::string(QUOREL_SOURCE_DIR) + "/tests/audio/data/tone_22k_notag.mp3",
                   std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_GT(bytes.size(), 1000u);
  // The size check above ensures a real file was read before 4000 zero bytes go in at its
  // midpoint.
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2), 4000, 0);
  return bytes;
}

// Both failure lines must name the file actually tried, keeping the case asked ("Odd.wav",
// "Long.MP3").
TEST(Audio, DecodeFailuresNameTheFileTried) {
  TestGame g;
  // A WAV at 1 Hz converts to more frames than a voice may hold.
  g.game.write("odd.wav", tone_wav(800, 1));
  const Bytes broken = mp3_broken_midway();
  g.game.write("long.mp3", broken);
  const auto whole = decode_audio(broken, "mp3", 44100);
  // The error message of this whole-file decode is reused to build the line the streamed play must
  // log.
  ASSERT_FALSE(whole);
  auto rt = g.open();
  ASSERT_TRUE(rt->boot());
  RuntimeHost& h = *rt->host;
  auto sink = std::make_shared<testing::CollectingSink>();
  h.log_sink = sink;

  const std::string odd = "audio decode failed (Odd.wav): audio decode error: decoded audio "
                          "exceeds safety limit";
  h.audio_command(AudioBus::Effect, play("Odd", 1));
  // The failed decode still leaves an entry in the cache, so the second play logs the same line
  // again from the cache.
  ASSERT_NE(h.audio.sound_cache.find("Effect:odd"), nullptr);
  h.audio_command(AudioBus::Effect, play("Odd", 1));  // from the cache
  EXPECT_TRUE(h.audio.channel_voices.empty());

  // A stream that fails as it decodes is told once it has been read to there.
  h.audio_command(AudioBus::Music, play("Long.MP3", 3, true));
  ASSERT_NE(voice(h, AudioBus::Music, 3), nullptr);
  // The loop stops at the third log line or after two seconds of ticks.
  for (int i = 0; i < 120 && sink->lines.size() < 3; ++i) rt->tick(1.0 / 60.0);
  const std::string long_line = "audio decode failed (Long.MP3): " + whole.error().message();
  const std::vector<std::pair<std::int32_t, std::string>> expected = {
      {1, odd}, {1, odd}, {1, long_line}};
  EXPECT_EQ(sink->lines, expected);
  EXPECT_TRUE(long_line.starts_with("audio decode failed (Long.MP3): audio decode error: mp3"))
      << long_line;
  // A stream that fails partway through is not cached.
  EXPECT_EQ(h.audio.sound_cache.find("Music:long.mp3"), nullptr);
}

// Everything the mixer writes into the ring over `ticks` ticks of a sixtieth
// of a second.
std::vector<std::int16_t> drain_ticks(Runtime& rt, int ticks,
                                      const std::function<void(int)>& before_tick = {}) {
  // After each tick the ring is read in chunks until a read returns 0, so everything one tick
  // wrote is collected before the next tick. before_tick, if set, gets the tick index.
  std::vector<std::int16_t> all;
  std::vector<std::int16_t> chunk(2 * 4096);
  for (int i = 0; i < ticks; ++i) {
    if (before_tick) before_tick(i);
    rt.tick(1.0 / 60.0);
    for (std::uint64_t n; (n = rt.audio_ring()->read_i16(chunk.data(), chunk.size())) != 0;) {
      all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    }
  }
  return all;
}

// The same session runs twice. In the second run the caches are trimmed at tick 1, while the Ogg
// is still streaming. The output must be identical, and that stream must stay out of the cache
// even after it finishes.
TEST(Audio, ATrimKeepsNothingDecodedBeforeIt) {
  TestGame g;
  const auto wave = fixtures::audio::sine_wave(30000, 1, 22050, 330.0, 0.4f);
  const auto ogg = fixtures::audio::encode_ogg_vorbis(wave, 1, 22050);
  g.game.write("bgm02.ogg", Bytes(ogg.begin(), ogg.end()));
  g.game.write("se01.wav", tone_wav(100));

  // The same play, with a trim after its first tick and without.
  std::vector<std::int16_t> heard[2];
  // Each pass opens a fresh runtime so both runs start from the same state. The bool indexes heard
  // as 0 or 1.
  for (const bool trim : {false, true}) {
    auto rt = g.open();
    ASSERT_TRUE(rt->boot());
    RuntimeHost& h = *rt->host;
    h.audio_command(AudioBus::Effect, play("se01", 1));
    ASSERT_NE(h.audio.sound_cache.find("Effect:se01"), nullptr);
    h.audio_command(AudioBus::Music, play("bgm02.ogg", 0, true));
    // 150 ticks is 2.5 s, longer than the 120 ticks the stream took to finish decoding above.
    heard[trim] = drain_ticks(*rt, 150, [&](int i) {
      if (trim && i == 1) {
        h.trim_caches();
        EXPECT_TRUE(h.audio.sound_cache.empty());
      }
    });
    const MixerVoice* v = voice(h, AudioBus::Music, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->feed);  // decoded to its end
    if (trim) {
      EXPECT_TRUE(h.audio.sound_cache.empty());
      // A play started after the trim is kept again.
      h.audio_command(AudioBus::Music, play("bgm02.ogg", 0, true));
      drain_ticks(*rt, 150);
      EXPECT_NE(h.audio.sound_cache.find("Music:bgm02.ogg"), nullptr);
    } else {
      EXPECT_NE(h.audio.sound_cache.find("Music:bgm02.ogg"), nullptr);
    }
  }
  EXPECT_TRUE(std::any_of(heard[1].begin(), heard[1].end(), [](std::int16_t x) { return x != 0; }));
  EXPECT_EQ(heard[1], heard[0]);  // the trim changes nothing heard
}

// While skipping, a one-shot voice play stops the channel's earlier voice and starts nothing. It
// is still counted if the file exists. A missing file is neither counted nor recorded as missing.
TEST(Audio, SkippingPassesOverOneShotSounds) {
  TestGame g;
  g.game.write("v01.ogg", tone_wav(100));
  g.game.write("se01.wav", tone_wav(100));
  auto h = g.host();
  h->audio_command(AudioBus::Voice, play("v01", 4));
  ASSERT_NE(voice(*h, AudioBus::Voice, 4), nullptr);
  h->scene.skip_active = true;
  h->audio_command(AudioBus::Voice, play("v01", 4));
  EXPECT_TRUE(h->audio.channel_voices.empty());  // the earlier voice is gone too
  EXPECT_TRUE(h->audio.mixer.voices().empty());
  EXPECT_EQ(h->stats.audio_plays, 2u);  // it exists: counted
  h->audio_command(AudioBus::Voice, play("absent", 4));
  EXPECT_EQ(h->stats.audio_plays, 2u);
  EXPECT_TRUE(h->files.assets.missing_assets().empty());
  // Music and looping sounds still play.
  h->audio_command(AudioBus::Effect, play("se01", 1, true));
  EXPECT_NE(voice(*h, AudioBus::Effect, 1), nullptr);
}

// Loop points come from the WAV's smpl chunk even when the play asks for no loop. The voice bus
// drops a requested loop. A plain WAV played without loop gets no loop points.
TEST(Audio, LoopChoice) {
  TestGame g;
  const auto data = fixtures::audio::pcm16(std::vector<std::int16_t>(1000, 100));
  g.game.write(
      "pts.wav",
      fixtures::audio::riff_wave(
          {fixtures::audio::fmt_chunk(fixtures::audio::wav_spec(1, 1, 44100, 16)),
           fixtures::audio::smpl_chunk(1, 100, 500), fixtures::audio::riff_chunk("data", data)}));
  g.game.write("plain.wav", tone_wav(1000, 44100));
  auto h = g.host();
  h->audio_command(AudioBus::Effect, play("pts", 1, false));  // own loop points
  EXPECT_EQ(voice(*h, AudioBus::Effect, 1)->loop_start, std::optional<std::uint64_t>(100));
  h->audio_command(AudioBus::Voice, play("pts.wav", 2, true));  // voices never loop
  EXPECT_FALSE(voice(*h, AudioBus::Voice, 2)->loop_start);
  EXPECT_FALSE(h->audio.channel_tracks.at({AudioBus::Voice, 2}).looping);
  h->audio_command(AudioBus::Effect, play("plain", 3, false));
  EXPECT_FALSE(voice(*h, AudioBus::Effect, 3)->loop_start);
  EXPECT_FALSE(h->audio.channel_tracks.at({AudioBus::Effect, 3}).looping);
}

// Effect and HEffect on the same channel share one mixer key, so the HEffect play replaces the
// Effect voice. The Effect binding is left stale, and the test expects the audio_busy query to
// drop it. Channel -1 asks about any voice on the shared bus.
TEST(Audio, EffectBusesShareMixerKeys) {
  TestGame g;
  g.game.write("a.wav", tone_wav(22050));
  auto h = g.host();
  h->audio_command(AudioBus::Effect, play("a", 3));
  h->audio_command(AudioBus::HEffect, play("a", 3));
  EXPECT_EQ(h->audio.mixer.voices().size(), 1u);
  EXPECT_EQ(h->audio.channel_voices.size(), 2u);
  EXPECT_FALSE(h->audio_busy(AudioBus::Effect, 3, false));
  EXPECT_EQ(h->audio.channel_voices.count({AudioBus::Effect, 3}), 0u);
  EXPECT_TRUE(h->audio_busy(AudioBus::HEffect, 3, false));
  EXPECT_TRUE(h->audio_busy(AudioBus::Effect, -1, false));  // any voice of the shared bus
  EXPECT_FALSE(h->audio_busy(AudioBus::Voice, -1, false));

  // A negative channel other than -1 still plays and gets key 0.
  h->audio_command(AudioBus::Effect, play("a", -4));
  EXPECT_EQ(voice(*h, AudioBus::Effect, -4)->key, std::optional<std::uint64_t>(0));
}

// With music switched off, the voice runs at volume 0 and still counts as busy.
TEST(Audio, SwitchedOffMusicStillRunsSilently) {
  TestGame g;
  g.game.write("m.wav", tone_wav(22050));
  auto h = g.host();
  h->files.settings.music_ismusic = false;
  h->audio_command(AudioBus::Music, play("m", 0, true));
  EXPECT_EQ(voice(*h, AudioBus::Music, 0)->volume, 0.0f);
  EXPECT_TRUE(h->audio_busy(AudioBus::Music, 0, false));
}

TEST(Audio, FadesPausesAndStops) {
  TestGame g;
  g.game.write("a.wav", tone_wav(22050));
  auto h = g.host();
  // A fade-in on a channel with no voice is ignored.
  h->audio_command(AudioBus::Effect, AudioCommand{AudioCommand::FadeIn{100, 1}});  // no voice
  h->audio_command(AudioBus::Effect, play("a", 1));
  h->audio_command(AudioBus::Effect, AudioCommand{AudioCommand::FadeOut{-5, 1}});
  // The voice faded with a negative time must be gone after rendering 16 frames. Its track record
  // stays.
  h->audio.mixer.render(16);
  EXPECT_TRUE(h->audio.mixer.voices().empty());
  EXPECT_EQ(h->audio.channel_tracks.count({AudioBus::Effect, 1}), 1u);  // kept until asked

  h->audio_command(AudioBus::Effect, play("a", 2));
  // Pausing unbinds the channel, so the channel is not busy, but the voice stays in the mixer.
  h->audio_command(AudioBus::Effect, AudioCommand{AudioCommand::Pause{2}});
  EXPECT_FALSE(h->audio_busy(AudioBus::Effect, 2, false));
  EXPECT_EQ(h->audio.channel_voices.count({AudioBus::Effect, 2}), 0u);
  EXPECT_EQ(h->audio.mixer.voices().size(), 1u);  // paused, silent

  h->audio_command(AudioBus::Effect, play("a", 3));
  h->audio_command(AudioBus::Effect, AudioCommand{AudioCommand::Stop{3}});
  EXPECT_EQ(h->audio.channel_voices.count({AudioBus::Effect, 3}), 0u);
  EXPECT_EQ(h->audio.channel_tracks.count({AudioBus::Effect, 3}), 0u);
  // The one voice left is the paused one from channel 2: channel 1 faded out and channel 3
  // stopped.
  EXPECT_EQ(h->audio.mixer.voices().size(), 1u);
}

TEST(Audio, TheSoundCacheIsBounded) {
  TestGame g;
  for (int i = 0; i < 33; ++i) g.game.write("s" + std::to_string(i) + ".wav", tone_wav(10));
  g.game.write("long.wav", tone_wav(4'000'001, 44100));
  auto h = g.host();
  for (int i = 0; i < 32; ++i) h->audio_command(AudioBus::Effect, play("s" + std::to_string(i), 1));
  EXPECT_EQ(h->audio.sound_cache.size(), 32u);
  h->audio_command(AudioBus::Effect, play("s32", 1));
  EXPECT_EQ(h->audio.sound_cache.size(), 1u);  // emptied, then the new one
  h->audio_command(AudioBus::Effect, play("long", 1));
  EXPECT_EQ(h->audio.sound_cache.find("Effect:long"), nullptr);
}

// --- animation slots and movies ------------------------------------------------

TEST(Anime, SlotCommands) {
  // ResetSlot prepares a slot with looping, alpha blending and source layer 1. Start needs frames
  // to make a slot active. A paused slot still answers busy to a Slot query but not to Any.
  // StopAll clears active and paused flags, and ClearAll drops frames and prepared flags.
  // Out-of-range banks and slots are ignored.
  TestGame g;
  auto h = g.host();
  h->anime_command(AnimeCommand{AnimeCommand::ResetSlot{4}});
  const AnimeSlotState& s = h->anime.banks[0][4];
  EXPECT_TRUE(s.prepared && s.looping && s.alpha_blend);
  EXPECT_EQ(s.src_layer, 1);
  h->anime_command(AnimeCommand{AnimeCommand::Start{0, 4}});
  EXPECT_FALSE(s.active);  // no frames: nothing to run

  AnimeSlotState& t = h->anime.banks[2][5];
  t.prepared = true;
  t.frames.push_back(AnimeFrame{0, 0, 1, 1, 0, 0, 100});
  h->anime_command(AnimeCommand{AnimeCommand::Start{2, 5}});
  EXPECT_TRUE(h->anime_busy(AnimeQuery{AnimeQuery::Slot{2, 5}}));
  EXPECT_TRUE(h->anime_busy(AnimeQuery{AnimeQuery::Any{}}));
  h->anime_command(AnimeCommand{AnimeCommand::Pause{2, 5}});
  EXPECT_FALSE(h->anime_busy(AnimeQuery{AnimeQuery::Any{}}));
  EXPECT_TRUE(h->anime_busy(AnimeQuery{AnimeQuery::Slot{2, 5}}));
  h->anime_command(AnimeCommand{AnimeCommand::Mark{2, 5}});
  EXPECT_TRUE(t.marked);
  h->anime_command(AnimeCommand{AnimeCommand::StopAll{}});
  EXPECT_FALSE(t.active || t.paused);
  h->anime_command(AnimeCommand{AnimeCommand::ClearAll{}});
  EXPECT_TRUE(h->anime.banks[2][5].frames.empty());
  EXPECT_FALSE(h->anime.banks[0][4].prepared);
  // Out of range does nothing.
  h->anime_command(AnimeCommand{AnimeCommand::Start{10, 0}});
  h->anime_command(AnimeCommand{AnimeCommand::ResetSlot{32}});
  EXPECT_FALSE(h->anime_busy(AnimeQuery{AnimeQuery::Slot{-1, 0}}));
}

// A missing movie is recorded as "Movie:missing.mov" and not counted. A .mov sets the scene count
// and table; a later .vsd sets vsd_valid and a scene count of 0, but keeps the table.
TEST(Movie, LoadRecordsAndPlaysByItsClock) {
  TestGame g;
  fixtures::MovDesc mov;
  mov.scenes = {{fixtures::MovRecord{1, 0, 10, {}, 0}}, {fixtures::MovRecord{1, 0, 20, {}, 0}}};
  g.game.write("op.mov", fixtures::write_mov(mov));
  g.game.write("op.vsd", fixtures::write_vsd(0, fixtures::mpeg1_pack_header()));
  auto h = g.host();
  h->movie_command(MovieCommand{MovieCommand::Play{"missing.mov"}});
  EXPECT_EQ(missing_list(h->files.assets), std::vector<std::string>{"Movie:missing.mov"});
  EXPECT_EQ(h->stats.movies_loaded, 0u);
  // Even with nothing loaded, a scene command plays for one second of the effect clock.
  h->movie_command(MovieCommand{MovieCommand::Scene{3, 1}});
  EXPECT_TRUE(h->movie_playing());  // plays for its second regardless

  h->movie_command(MovieCommand{MovieCommand::Play{"op.mov"}});
  EXPECT_EQ(h->movie.scene_count, 2u);
  EXPECT_TRUE(h->movie.table);
  EXPECT_FALSE(h->movie_playing());
  h->movie_command(MovieCommand{MovieCommand::Play{"OP.VSD"}});
  EXPECT_TRUE(h->movie.vsd_valid);
  EXPECT_EQ(h->movie.scene_count, 0u);
  EXPECT_TRUE(h->movie.table);  // the table stays until another replaces it
  EXPECT_EQ(h->stats.movies_loaded, 2u);
  h->movie_command(MovieCommand{MovieCommand::SetParam{7}});
  h->movie_command(MovieCommand{MovieCommand::Scene{1, 2}});
  // Trace of the clock: the 5000 units advanced while paused are ignored, the scene still plays
  // after 999 more, and it ends when the next 1 reaches 1000.
  h->movie_command(MovieCommand{MovieCommand::Pause{}});
  h->advance_effects(5000, false);
  EXPECT_TRUE(h->movie_playing());  // paused: the clock stands
  h->movie_command(MovieCommand{MovieCommand::Resume{}});
  h->advance_effects(999, false);
  EXPECT_TRUE(h->movie_playing());
  h->advance_effects(1, false);
  EXPECT_FALSE(h->movie_playing());
  EXPECT_EQ(h->movie.param, 7);
  EXPECT_EQ(h->movie.scene_idx, 1);
}

// Without a map, display code 6 sets visible_over_2d but leaves rendering off, and still marks a
// frame change. Code 5 hides it again. Queries return -1 or 0, and movement commands return
// nothing.
TEST(Map3d, WithoutAMapNothingIsShown) {
  TestGame g;
  auto h = g.host();
  h->map3d_display(6, 6);
  EXPECT_TRUE(h->map3d.visible_over_2d);
  EXPECT_FALSE(h->map3d.render_enabled);
  EXPECT_NE(h->frame_change(WaitState{}), FrameChange::None);
  h->map3d_display(5, 5);
  EXPECT_FALSE(h->map3d.visible_over_2d);
  EXPECT_EQ(h->map3d_position(), std::nullopt);
  EXPECT_EQ(h->map3d_command(Map3dCommand{Map3dCommand::Show{}}), std::optional<std::int32_t>(-1));
  EXPECT_EQ(h->map3d_command(Map3dCommand{Map3dCommand::TestCell{1, 1}}),
            std::optional<std::int32_t>(0));
  EXPECT_EQ(h->map3d_command(Map3dCommand{Map3dCommand::CheckRegion{}}),
            std::optional<std::int32_t>(-1));
  EXPECT_EQ(h->map3d_command(Map3dCommand{Map3dCommand::TurnLeft{}}), std::nullopt);
}

}  // namespace
}  // namespace quorel
