/*
 * Checks a streaming WAV writer against whole_wav, a reference that builds the complete 16-bit
 * stereo PCM file in memory. stream() feeds a list of sample chunks through WavWriter's append,
 * calls finish, checks the sample count and reads the file back. The tests compare that file with
 * whole_wav of the joined samples for hand-picked and seeded random chunkings. They also read
 * header fields at fixed offsets. Finally they check that finish is final, that destroying an
 * unfinished writer finishes the file, and that an unwritable path shows up as a false finish.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "fixtures/text/font_builder.h"
#include "reference_host/output_files.h"
#include "reference_host/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using quorel::fixtures::TempDir;
using quorel_host::testing::le32_at;
using quorel_host::testing::read_all;
using quorel_host::WavWriter;

// The whole file built in memory at once, as the host used to write it: the
// layout the streamed file must match byte for byte.
Bytes whole_wav(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
  Bytes out;
  // Appends the low `bytes` bytes of v, least significant first; le(300, 2) pushes 0x2C then 0x01.
  const auto le = [&out](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const auto tag = [&out](const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(t[i]));
  };
  // Each sample takes two bytes, and the samples hold both channels interleaved.
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  tag("RIFF");
  // The RIFF size counts everything after its own field. That is 4 bytes for WAVE, 24 for the fmt
  // chunk header and body, and 8 for the data header, which makes 36, plus the sample bytes.
  le(36 + data_bytes, 4);
  tag("WAVE");
  tag("fmt ");
  // The fmt body is 16 bytes: format 1, 2 channels, the rate, bytes per second (rate × 2 channels
  // × 2 bytes), 4 bytes per frame and 16 bits per sample.
  le(16, 4);
  le(1, 2);
  le(2, 2);
  le(rate, 4);
  le(rate * 4, 4);
  le(4, 2);
  le(16, 2);
  tag("data");
  le(data_bytes, 4);
  // Each sample is stored as its two's complement bits, low byte first, so -1 becomes FF FF.
  for (const std::int16_t s : samples) le(static_cast<std::uint16_t>(s), 2);
  return out;
}

// Streams `chunks` through a writer and finishes it; answers the file.
Bytes stream(const std::filesystem::path& path, std::uint32_t rate,
             const std::vector<std::vector<std::int16_t>>& chunks) {
  // finish runs before the file is read back, so the bytes compared are the finished file while
  // the writer still exists.
  WavWriter wav(path, rate);
  for (const auto& c : chunks) wav.append(c.data(), c.size());
  EXPECT_TRUE(wav.finish());
  // The count is in samples, not frames or bytes, and must equal the sum of all chunk sizes, empty
  // chunks included.
  EXPECT_EQ(wav.samples_written(), [&] {
    std::uint64_t n = 0;
    for (const auto& c : chunks) n += c.size();
    return n;
  }());
  return read_all(path);
}

std::vector<std::int16_t> joined(const std::vector<std::vector<std::int16_t>>& chunks) {
  std::vector<std::int16_t> all;
  for (const auto& c : chunks) all.insert(all.end(), c.begin(), c.end());
  return all;
}

// Steps by 7 from `from`, and the cast wraps values past the int16 range. ramp(10'000, -30000)
// climbs past 32767 at i = 8967 and continues from -32768 up.
std::vector<std::int16_t> ramp(std::size_t count, int from) {
  std::vector<std::int16_t> v(count);
  for (std::size_t i = 0; i < count; ++i) v[i] = static_cast<std::int16_t>(from + 7 * i);
  return v;
}

struct ChunkCase {
  const char* name;
  std::uint32_t rate;
  std::vector<std::vector<std::int16_t>> chunks;
};

// Every case writes to the same path, so each run must replace the previous file rather than add
// to it.
TEST(WavWriter, StreamedFileEqualsTheWholeBufferLayout) {
  const std::vector<ChunkCase> cases = {
      {"no samples", 44100, {}},
      {"only empty chunks", 22050, {{}, {}, {}}},
      {"one frame", 44100, {{-32768, 32767}}},
      {"sign and extremes", 48000, {{-1, 1, -32768, 32767, 0, -256, 255, 0x1234}}},
      {"uneven chunks", 44100, {ramp(2, 0), {}, ramp(1024, -5000), ramp(6, 300)}},
      // Longer than the writer's conversion buffer, one chunk and split.
      {"one long chunk", 8000, {ramp(10'000, -30000)}},
      {"long split", 8000, {ramp(4095, -30000), ramp(4097, 100), ramp(1, 7)}},
  };
  TempDir dir;
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stream(dir / "a.wav", c.rate, c.chunks), whole_wav(joined(c.chunks), c.rate));
  }
}

TEST(WavWriter, SeededRandomChunkSequencesEqualTheWholeBufferLayout) {
  TempDir dir;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::vector<std::vector<std::int16_t>> chunks(rng() % 12);
    for (auto& c : chunks) {
      // Chunk sizes are 2 × (0..2999), so every chunk holds whole stereo frames, possibly none.
      c.resize(2 * (rng() % 3000));
      for (auto& s : c) s = static_cast<std::int16_t>(rng());
    }
    // Rates range from 8000 to 95999.
    const std::uint32_t rate = 8000 + rng() % 88000;
    ASSERT_EQ(stream(dir / "r.wav", rate, chunks), whole_wav(joined(chunks), rate));
  }
}

TEST(WavWriter, HeaderSizesCountTheSamplesWritten) {
  TempDir dir;
  struct Case {
    std::size_t samples;
    std::uint32_t riff;  // bytes after the RIFF size field
    std::uint32_t data;
  };
  // The RIFF size is 36 + 2 × samples and the data size is 2 × samples. For example, 882 samples
  // give 1764 data bytes and a RIFF size of 1800.
  for (const Case& c : {Case{0, 36, 0}, Case{2, 40, 4}, Case{882, 1800, 1764}}) {
    SCOPED_TRACE(c.samples);
    const Bytes file = stream(dir / "h.wav", 44100, {ramp(c.samples, 0)});
    // The header is 44 bytes, so the file length is 44 plus the data size.
    ASSERT_EQ(file.size(), 44 + c.data);
    // The offsets are 4 for the RIFF size, 24 for the rate, 28 for bytes per second and 40 for the
    // data size.
    EXPECT_EQ(le32_at(file, 4), c.riff);
    EXPECT_EQ(le32_at(file, 40), c.data);
    EXPECT_EQ(le32_at(file, 24), 44100u);      // rate
    EXPECT_EQ(le32_at(file, 28), 44100u * 4);  // bytes per second
  }
}

// The first block appends after finish and expects nothing more written and a second finish still
// true. The second block never calls finish and expects the destructor to leave the same complete
// file.
TEST(WavWriter, FinishIsFinalAndTheDestructorFinishes) {
  TempDir dir;
  const auto first = ramp(8, 1);
  {
    WavWriter wav(dir / "f.wav", 44100);
    wav.append(first.data(), first.size());
    ASSERT_TRUE(wav.finish());
    // After finish: no more samples, and asking again changes nothing.
    wav.append(first.data(), first.size());
    EXPECT_TRUE(wav.finish());
    EXPECT_EQ(wav.samples_written(), first.size());
  }
  EXPECT_EQ(read_all(dir / "f.wav"), whole_wav(first, 44100));

  {
    WavWriter wav(dir / "d.wav", 44100);
    wav.append(first.data(), first.size());
  }
  EXPECT_EQ(read_all(dir / "d.wav"), whole_wav(first, 44100));
}

// The missing folder means the file cannot be created. Neither the constructor nor append reports
// anything, and finish returns false on every call.
TEST(WavWriter, AFileThatCannotBeWrittenFailsAtFinish) {
  TempDir dir;
  WavWriter wav(dir / "no such folder" / "x.wav", 44100);
  const auto some = ramp(4, 0);
  wav.append(some.data(), some.size());
  EXPECT_FALSE(wav.finish());
  EXPECT_FALSE(wav.finish());
}

}  // namespace
