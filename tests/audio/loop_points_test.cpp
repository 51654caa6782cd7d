/*
 * Tests loop-point extraction. wav_loop_points reads the first smpl chunk of a RIFF WAVE, and
 * ogg_loop_points reads LOOPSTART, LOOPEND and LOOPLENGTH comments from the first Vorbis comment
 * header it finds, either in raw bytes or in a real Ogg stream. LoopPoints pairs a start frame
 * with an optional end. The expected values treat that end as exclusive: one past the last looped
 * frame. The last test checks which reader decode_audio_all uses: it follows the sniffed format,
 * so a WAV takes its loop from smpl even when it also carries comment bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "audio/decode.h"
#include "fixtures/audio/vorbis_fixture.h"
#include "fixtures/audio/wav_fixture.h"
#include "test_support.h"

namespace quorel {
namespace {

using fixtures::audio::ByteVec;
using testing_audio::bytes_of;

// Builds a valid mono 16-bit WAV of three silent frames. The extra chunks go after data, so the
// loop reader has to walk past both fmt and data to reach them.
ByteVec wav_with(const std::vector<ByteVec>& extra) {
  std::vector<ByteVec> chunks = {
      fixtures::audio::fmt_chunk(fixtures::audio::wav_spec(1, 1, 8000, 16)),
      fixtures::audio::riff_chunk("data", fixtures::audio::pcm16({0, 0, 0}))};
  chunks.insert(chunks.end(), extra.begin(), extra.end());
  return fixtures::audio::riff_wave(chunks);
}

// In smpl_chunk the arguments are the loop count, start, end and, optionally, the chunk size. An
// inclusive end E becomes an exclusive E + 1: 4999 gives 5000, and 7 gives 8. For 0xFFFFFFFF this
// yields 2^32, so the end needs 64 bits. An end before the start keeps only the start. A count of
// 0, or a 44-byte chunk too short to hold a loop record, gives nothing. Only the first smpl chunk
// is read, and a pad byte after an odd-length chunk is skipped.
TEST(WavLoopPoints, FirstLoopOfFirstSmplChunk) {
  struct Case {
    const char* name;
    ByteVec file;
    std::optional<LoopPoints> expected;
  };
  const std::vector<Case> cases = {
      {"start <= end", wav_with({fixtures::audio::smpl_chunk(1, 1000, 4999)}),
       LoopPoints{1000, 5000}},
      {"end before start", wav_with({fixtures::audio::smpl_chunk(1, 5000, 1000)}),
       LoopPoints{5000, std::nullopt}},
      {"single frame", wav_with({fixtures::audio::smpl_chunk(2, 7, 7)}), LoopPoints{7, 8}},
      {"loop count 0", wav_with({fixtures::audio::smpl_chunk(0, 1000, 4999)}), std::nullopt},
      {"44-byte chunk", wav_with({fixtures::audio::smpl_chunk(1, 1000, 4999, 44)}), std::nullopt},
      {"no smpl", wav_with({}), std::nullopt},
      {"only the first smpl counts",
       wav_with({fixtures::audio::smpl_chunk(0, 1, 2), fixtures::audio::smpl_chunk(1, 10, 20)}),
       std::nullopt},
      {"after an odd chunk",
       wav_with({fixtures::audio::riff_chunk("junk", {9}), fixtures::audio::smpl_chunk(1, 3, 4)}),
       LoopPoints{3, 5}},
      {"end 0xFFFFFFFF", wav_with({fixtures::audio::smpl_chunk(1, 0, 0xFFFFFFFFu)}),
       LoopPoints{0, 0x100000000ull}},
      {"not RIFF", ByteVec(64, 0), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wav_loop_points(bytes_of(c.file)), c.expected);
  }
}

TEST(WavLoopPoints, ChunkCutByEndOfFile) {
  ByteVec file = wav_with({fixtures::audio::smpl_chunk(1, 10, 20, 60)});
  const ByteVec whole = file;
  // The smpl chunk is the last chunk, so removing 8 bytes cuts into its declared 60-byte body. A
  // chunk cut short this way yields no loop, while the uncut copy gives {10, 21}.
  file.resize(file.size() - 8);  // 52 of the 60 data bytes remain
  EXPECT_EQ(wav_loop_points(bytes_of(file)), std::nullopt);
  EXPECT_EQ(wav_loop_points(bytes_of(whole)), (LoopPoints{10, 21}));
}

// Keys match in any case, and keys and values are trimmed of blanks, including non-ASCII ones. A
// leading '+' is allowed. Negative values, a lone '+', a missing '=' and values above 2^64 - 1 are
// rejected. LOOPEND beats LOOPLENGTH. Otherwise the end is start + length, saturating at
// UINT64_MAX, and a length of 0 means no end. A later valid value replaces an earlier one, while
// an invalid later value (or invalid UTF-8) leaves the earlier one in place. Without LOOPSTART
// there is no loop.
TEST(OggLoopPoints, CommentRules) {
  struct Case {
    const char* name;
    std::vector<std::string> comments;
    std::optional<LoopPoints> expected;
  };
  const std::vector<Case> cases = {
      {"keys any case, length", {"loopstart=100", "LoopLength=200"}, LoopPoints{100, 300}},
      {"plus sign and blanks", {"LOOPSTART = +100  "}, LoopPoints{100, std::nullopt}},
      {"negative ignored", {"LOOPSTART=-5"}, std::nullopt},
      {"end wins over length",
       {"LOOPSTART=10", "LOOPEND=50", "LOOPLENGTH=999"},
       LoopPoints{10, 50}},
      {"length 0", {"LOOPSTART=10", "LOOPLENGTH=0"}, LoopPoints{10, std::nullopt}},
      {"last value wins",
       {"LOOPSTART=1", "LOOPSTART=2", "LOOPEND=5", "loopend=6"},
       LoopPoints{2, 6}},
      {"invalid later value keeps earlier",
       {"LOOPSTART=4", "LOOPSTART=x"},
       LoopPoints{4, std::nullopt}},
      {"no start", {"LOOPEND=100", "LOOPLENGTH=5"}, std::nullopt},
      {"no '='", {"LOOPSTART100"}, std::nullopt},
      {"lone plus", {"LOOPSTART=+"}, std::nullopt},
      {"overflow", {"LOOPSTART=18446744073709551616"}, std::nullopt},
      {"max fits", {"LOOPSTART=18446744073709551615"}, LoopPoints{UINT64_MAX, std::nullopt}},
      {"length saturates",
       {"LOOPSTART=18446744073709551615", "LOOPLENGTH=2"},
       LoopPoints{UINT64_MAX, UINT64_MAX}},
      {"invalid utf-8 skipped", {"LOOPSTART=7", "LOOPSTART=8\xff"}, LoopPoints{7, std::nullopt}},
      {"unicode blanks trimmed",
       {"\xe3\x80\x80LOOPSTART\xe3\x80\x80=\xe3\x80\x80"
        "42"},
       LoopPoints{42, std::nullopt}},
      {"other keys", {"TITLE=x", "LOOPSTART=3"}, LoopPoints{3, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Six leading bytes come before the header, so the reader must search for the comment marker
    // rather than expect it at offset 0.
    ByteVec bytes = {'O', 'g', 'g', 'S', 0, 2};  // anything before the marker
    const ByteVec header = fixtures::audio::vorbis_comment_header(c.comments);
    bytes.insert(bytes.end(), header.begin(), header.end());
    EXPECT_EQ(ogg_loop_points(bytes_of(bytes)), c.expected);
  }
}

// The second argument of vorbis_comment_header is the vendor string and the third is the declared
// comment count, overriding the real one.
TEST(OggLoopPoints, TruncatedHeaders) {
  const ByteVec full = fixtures::audio::vorbis_comment_header({"LOOPSTART=5", "LOOPEND=9"});
  // Cut inside the second comment: the first one still counts.
  ByteVec cut(full.begin(), full.end() - 4);
  EXPECT_EQ(ogg_loop_points(bytes_of(cut)), (LoopPoints{5, std::nullopt}));
  // A count larger than the comments present: the walk stops at the end.
  const ByteVec more = fixtures::audio::vorbis_comment_header({"LOOPSTART=5"}, "v", 1000);
  EXPECT_EQ(ogg_loop_points(bytes_of(more)), (LoopPoints{5, std::nullopt}));
  // Count 0, vendor running past the end, marker alone: nothing.
  EXPECT_EQ(
      ogg_loop_points(bytes_of(fixtures::audio::vorbis_comment_header({"LOOPSTART=5"}, "v", 0))),
      std::nullopt);
  // The marker is followed by a vendor length of 50, but only one byte comes after it, so reading
  // stops before any comment.
  ByteVec vendor_cut = {0x03, 'v', 'o', 'r', 'b', 'i', 's', 50, 0, 0, 0, 'a'};
  EXPECT_EQ(ogg_loop_points(bytes_of(vendor_cut)), std::nullopt);
  ByteVec marker_only = {0x03, 'v', 'o', 'r', 'b', 'i', 's'};
  EXPECT_EQ(ogg_loop_points(bytes_of(marker_only)), std::nullopt);
  EXPECT_EQ(ogg_loop_points(bytes_of(ByteVec{})), std::nullopt);
}

// Two complete comment headers are present, and only the first one found is parsed, so the start
// is 1 rather than 2.
TEST(OggLoopPoints, FirstMarkerDecides) {
  ByteVec bytes = fixtures::audio::vorbis_comment_header({"LOOPSTART=1"});
  const ByteVec second = fixtures::audio::vorbis_comment_header({"LOOPSTART=2"});
  bytes.insert(bytes.end(), second.begin(), second.end());
  EXPECT_EQ(ogg_loop_points(bytes_of(bytes)), (LoopPoints{1, std::nullopt}));
}

// Comment headers longer than one Ogg page are read from the reassembled
// packet; a raw walk would run into the next page's header bytes.
TEST(OggLoopPoints, CommentHeaderAcrossPages) {
  std::vector<std::string> many;
  // About 20,000 short comments make a packet far larger than one Ogg page. The last LOOPSTART,
  // 19999, plus LOOPLENGTH 10 gives the expected end of 20009, which also shows that later starts
  // override earlier ones.
  for (int i = 0; i < 20000; ++i) many.push_back("LOOPSTART=" + std::to_string(i));
  many.push_back("LOOPLENGTH=10");
  struct Case {
    const char* name;
    std::vector<std::string> comments;
    std::optional<LoopPoints> expected;
  };
  const std::vector<Case> cases = {
      {"one page", {"loopstart=100", "LoopLength=200"}, LoopPoints{100, 300}},
      {"cover art before the loop tags",
       {"METADATA_BLOCK_PICTURE=" + std::string(150000, 'A'), "LOOPSTART=1234", "LOOPEND=5678"},
       LoopPoints{1234, 5678}},
      {"20,000 loop starts", many, LoopPoints{19999, 20009}},
  };
  const std::vector<float> tone = fixtures::audio::sine_wave(2000, 1, 8000, 440.0, 0.5f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Encodes a short tone together with the row's comments, so the comment header sits inside
    // real Ogg pages.
    const ByteVec file = fixtures::audio::encode_ogg_vorbis(tone, 1, 8000, c.comments);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(ogg_loop_points(bytes_of(file)), c.expected);
    // Full decoding must attach the same loop points that ogg_loop_points finds directly.
    auto decoded = decode_audio_all(bytes_of(file), std::nullopt);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->loop_points, c.expected);
  }
}

// A stream cut inside its comment header cannot be opened; the comments up to
// the cut still count, as for bare comment bytes.
TEST(OggLoopPoints, StreamCutInsideCommentHeader) {
  const std::vector<float> tone = fixtures::audio::sine_wave(2000, 1, 8000, 440.0, 0.5f);
  const ByteVec file = fixtures::audio::encode_ogg_vorbis(
      tone, 1, 8000, {"LOOPSTART=42", "TITLE=" + std::string(500, 't')});
  const std::string title_start = "TITLE=";
  const auto at = std::search(file.begin(), file.end(), title_start.begin(), title_start.end());
  ASSERT_NE(at, file.end());
  // Ends the file 100 bytes into the 500-character title value, which is still inside the comment
  // header. LOOPSTART=42 comes before the cut, so it is still read.
  const ByteVec cut(file.begin(), at + 100);
  EXPECT_EQ(ogg_loop_points(bytes_of(cut)), (LoopPoints{42, std::nullopt}));
}

TEST(DecodeLoopPoints, UnknownContentTriesVorbisThenWav) {
  // Content with no known start and no hint: the loop search still runs (both
  // readers in order), though the decode itself fails.
  ByteVec junk(20, 0x01);
  const ByteVec comments = fixtures::audio::vorbis_comment_header({"LOOPSTART=11"});
  junk.insert(junk.end(), comments.begin(), comments.end());
  // Twenty 0x01 bytes in front of the comment header hide it from format sniffing, and without a
  // hint decoding fails.
  EXPECT_EQ(sniff_audio_format(bytes_of(junk), std::nullopt), AudioFormat::Unknown);
  EXPECT_FALSE(decode_audio_all(bytes_of(junk), std::nullopt).ok());

  // A WAV whose sniffed format is WAV reads "smpl", not the comments.
  ByteVec wav = wav_with(
      {fixtures::audio::smpl_chunk(1, 1, 2), fixtures::audio::riff_chunk("cmt ", comments)});
  auto r = decode_audio_all(bytes_of(wav), std::nullopt);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->loop_points, (LoopPoints{1, 3}));
}

}  // namespace
}  // namespace quorel
