/*
 * Checks AudioRing, a power-of-two ring of float samples that a Mixer fills in stereo frames and a
 * reader drains as 16-bit integers. fill_from_mixer counts frames, while queued, write_samples and
 * read_i16 count samples, and writes are cut to whole frames. read_count and write_count are
 * running sample totals, and discarded samples count as read, so the two totals meet whenever the
 * ring is empty. The last case runs one writer thread and one reader thread against a shared ring.
 */
#include "audio/ringbuf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "alloc_counter.h"
#include "audio/mixer.h"

namespace quorel {
namespace {

// Builds an 8000 Hz stereo sound of `frames` frames, interleaved as left then right, with every
// left sample equal to `left` and every right sample equal to `right`.
DecodedAudio stereo_constant(std::uint64_t frames, float left, float right) {
  DecodedAudio d;
  d.sample_rate = 8000;
  d.channels = 2;
  for (std::uint64_t f = 0; f < frames; ++f) d.samples.insert(d.samples.end(), {left, right});
  return d;
}

// Requests round up to the next power of two with a floor of 1024: 0 and 1000 give 1024, 1025
// gives 2048, and 88200 gives 131072 (2^17).
TEST(AudioRing, CapacityIsAPowerOfTwoOfAtLeast1024) {
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> cases = {
      {0, 1024}, {1000, 1024}, {1024, 1024}, {1025, 2048}, {88200, 131072}, {131072, 131072}};
  for (const auto& [n, capacity] : cases) {
    EXPECT_EQ(AudioRing::create(n)->capacity(), capacity) << n;
  }
}

TEST(AudioRing, FillRendersOnlyWhatFits) {
  Mixer mixer(8000);
  PlayRequest r;
  r.loop_spec = LoopSpec::whole();
  ASSERT_TRUE(mixer.play(stereo_constant(10, 0.5f, -0.5f), r).ok());
  AudioRing ring(1024);
  // 462 frames are 924 samples, which is under the 1024 capacity, so the whole request is
  // rendered.
  EXPECT_EQ(ring.fill_from_mixer(mixer, 462), 462u);
  EXPECT_EQ(ring.queued(), 924u);
  // 100 free samples and a maximum of 200 frames: 50 frames.
  EXPECT_EQ(ring.fill_from_mixer(mixer, 200), 50u);
  EXPECT_EQ(ring.queued(), 1024u);
  // The voice's position is kept to show that a full ring renders nothing and leaves the mixer
  // where it was.
  const std::uint64_t position = mixer.voices()[0].position;
  EXPECT_EQ(ring.fill_from_mixer(mixer, 200), 0u);  // full: nothing rendered
  EXPECT_EQ(mixer.voices()[0].position, position);
  EXPECT_EQ(ring.fill_from_mixer(mixer, 0), 0u);
}

TEST(AudioRing, ReadConvertsRoundsAndClips) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Samples scale by 32767, round half away from zero and clip symmetrically to ±32767. For
  // example, 0.5 gives 16383.5 and so 16384, 1/65534 gives exactly 0.5 and so 1, and NaN gives 0.
  const std::vector<std::pair<float, std::int16_t>> cases = {
      {0.5f, 16384},
      {-0.5f, -16384},
      {-1.5f, -32767},
      {2.0f, 32767},
      {1.0f, 32767},
      {-1.0f, -32767},
      {nan, 0},
      {0.0f, 0},
      {0.25f, 8192},
      {1.0f / 65534.0f, 1},
      {-1.0f / 65534.0f, -1},
      {std::numeric_limits<float>::infinity(), 32767},
  };
  AudioRing ring(1024);
  std::vector<float> in;
  for (const auto& c : cases) in.push_back(c.first);
  ASSERT_EQ(ring.write_samples(in.data(), in.size()), in.size());
  std::vector<std::int16_t> out(in.size());
  ASSERT_EQ(ring.read_i16(out.data(), out.size()), out.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(out[i], cases[i].second) << cases[i].first;
  }
}

TEST(AudioRing, PartialReadsAndWrapAround) {
  AudioRing ring(1024);
  std::vector<float> block(1000);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(i % 100) / 100.0f;
  ASSERT_EQ(ring.write_samples(block.data(), 6), 6u);
  std::vector<std::int16_t> out(10, 777);
  // Only 6 samples are queued, so the read stops there and returns 6 of the 10 asked for.
  EXPECT_EQ(ring.read_i16(out.data(), 10), 6u);
  EXPECT_EQ(out[6], 777);  // the rest is the caller's to fill
  EXPECT_EQ(ring.read_i16(out.data(), 10), 0u);
  // Odd counts are cut to whole stereo frames; a write past the end wraps.
  EXPECT_EQ(ring.write_samples(block.data(), 999), 998u);
  // 1024 - 998 leaves 26 samples of room, an even count, so all 26 are taken.
  EXPECT_EQ(ring.write_samples(block.data(), 100), 26u);
  EXPECT_EQ(ring.queued(), 1024u);
  std::vector<std::int16_t> all(1024);
  EXPECT_EQ(ring.read_i16(all.data(), 1024), 1024u);
  // The first 998 samples are block[0..997], so index 997 holds 0.97. Index 1000 is block[2] of
  // the second write, which is 0.02.
  EXPECT_EQ(all[997], static_cast<std::int16_t>(std::lround(0.97 * 32767)));
  EXPECT_EQ(all[1000], static_cast<std::int16_t>(std::lround(0.02 * 32767)));
  // Both totals run from creation: 6 + 1024 samples read, and 6 + 998 + 26 samples written.
  EXPECT_EQ(ring.read_count(), 1030u);
  EXPECT_EQ(ring.write_count(), 1030u);
}

TEST(AudioRing, DiscardDropsQueuedSamples) {
  AudioRing ring(1024);
  std::vector<float> block(300, 0.5f);
  ring.write_samples(block.data(), 300);
  std::vector<std::int16_t> out(100);
  ring.read_i16(out.data(), 100);
  // 200 samples are still queued, and dropping them moves read_count from 100 to 300.
  ring.discard();
  EXPECT_EQ(ring.queued(), 0u);
  EXPECT_EQ(ring.read_count(), 300u);
  EXPECT_EQ(ring.read_i16(out.data(), 100), 0u);
  ring.discard();  // nothing queued: the counter stays
  EXPECT_EQ(ring.read_count(), 300u);
  // Discarding frees the full capacity, so all 300 samples fit.
  EXPECT_EQ(ring.write_samples(block.data(), 300), 300u);  // all room is back
  EXPECT_EQ(ring.read_i16(out.data(), 100), 100u);
}

TEST(AudioRing, ReadAllocatesNothing) {
  // Without allocation counting the counter cannot see operator new, so the read cannot be judged.
  if (!testing_audio::allocation_counting) GTEST_SKIP() << "operator new is the sanitizer's";
  AudioRing ring(8192);
  std::vector<float> block(4096, 0.25f);
  ring.write_samples(block.data(), block.size());
  std::vector<std::int16_t> out(4096);
  // The two counts bracket only the read call.
  const std::uint64_t before = testing_audio::allocation_count();
  const std::uint64_t taken = ring.read_i16(out.data(), out.size());
  const std::uint64_t after = testing_audio::allocation_count();
  EXPECT_EQ(taken, 4096u);
  EXPECT_EQ(after, before);
  // The counter does count: a vector allocates.
  std::vector<int> probe(3);
  EXPECT_GT(testing_audio::allocation_count(), after);
}

// One writer thread filling from a mixer (with discards now and then) and one
// reader thread draining: the read counter never runs backwards, every read
// starts on a frame boundary and sees whole frames of the looping pattern.
TEST(AudioRing, WriterAndReaderThreads) {
  auto ring = AudioRing::create(2048);
  std::atomic<bool> writer_done{false};
  std::atomic<bool> failed{false};
  std::uint64_t total_written = 0;

  std::thread writer([&] {
    Mixer mixer(8000);
    PlayRequest r;
    r.loop_spec = LoopSpec::whole();
    if (!mixer.play(stereo_constant(64, 0.25f, -0.25f), r).ok()) failed = true;
    std::uint64_t last_read = 0;
    for (int i = 0; i < 20000; ++i) {
      // Requests cycle through 1..300 frames; the frame count returned, times 2, is the number of
      // samples written.
      total_written += ring->fill_from_mixer(mixer, 1 + (i * 7) % 300) * 2;
      if (i % 97 == 0) ring->discard();
      const std::uint64_t now = ring->read_count();
      // read_count may only grow and may never pass write_count, even across discards.
      if (now < last_read || now > ring->write_count()) failed = true;
      last_read = now;
      if (i % 16 == 0) std::this_thread::yield();
    }
    writer_done = true;
  });

  std::uint64_t total_read = 0;
  std::thread reader([&] {
    std::vector<std::int16_t> out(512);
    std::uint64_t last_read = 0;
    for (;;) {
      // writer_done is loaded before the read, so an empty read with done set means nothing
      // further can arrive.
      const bool done = writer_done.load();
      // Requests are even, from 2 to 512 samples, which keeps each read on a frame boundary and
      // within out.
      const std::uint64_t want = 2 * (1 + total_read % 256);
      const std::uint64_t got = ring->read_i16(out.data(), want);
      total_read += got;
      for (std::uint64_t i = 0; i < got; ++i) {
        // 0.25 × 32767 = 8191.75, which rounds to 8192; even indices are left samples.
        if (out[i] != (i % 2 == 0 ? 8192 : -8192)) failed = true;
      }
      const std::uint64_t now = ring->read_count();
      if (now < last_read) failed = true;
      last_read = now;
      if (done && got == 0) break;
      if (got == 0) std::this_thread::yield();
    }
  });
  writer.join();
  reader.join();
  EXPECT_FALSE(failed.load());
  EXPECT_GT(total_read, 0u);
  // Discards drop samples, so the reader may see fewer samples than were written.
  EXPECT_LE(total_read, total_written);
  // Once the ring is drained, every written sample has been either read or discarded.
  EXPECT_EQ(ring->read_count(), ring->write_count());
  EXPECT_EQ(ring->write_count(), total_written);
}

}  // namespace
}  // namespace quorel
