/*
 * Tests parse_ani, the animated-cursor reader, on RIFF files built by fixtures::write_ani from an
 * AniDesc. Each frame is a one-picture cursor directory, and each result is reduced to (colour
 * tag, delay) steps for comparison. The rows check how the sequence list picks frames and how
 * rates in jiffies become milliseconds. They also check which malformed chunks are skipped or
 * refused, the 256 caps on frames and steps, and that parse_cursor_file gives the same answer for
 * these bytes.
 */
#include <gtest/gtest.h>

#include "fixtures/formats/cursor_files.h"
#include "formats/cursor.h"

namespace quorel {
namespace {

using fixtures::AniDesc;

// A one-entry cursor directory of a 2 x 2 picture in one colour; the colour's
// low byte tells the frames apart.
Bytes frame(std::uint8_t tag, std::uint16_t hot_x = 0) {
  return fixtures::write_cur(fixtures::solid_icon_bitmap(2, 2, 0xFF000000u | tag), 2, 2, hot_x, 0);
}

// Frames are solid colour, so byte 2 of the first RGBA pixel, its blue byte, is the tag given to
// frame().
std::uint8_t tag_of(const CursorImage& c) { return c.pixels[2]; }

struct Step {
  std::uint8_t tag;
  std::uint32_t delay_ms;
  bool operator==(const Step&) const = default;
};

std::vector<Step> steps_of(const std::vector<CursorImage>& frames) {
  std::vector<Step> out;
  for (const CursorImage& f : frames) out.push_back({tag_of(f), f.delay_ms});
  return out;
}

// Lets gtest print a Step readably when a comparison fails.
void PrintTo(const Step& s, std::ostream* os) {
  *os << "{" << int(s.tag) << ", " << s.delay_ms << "}";
}

TEST(AnimatedCursor, SequencesAndRates) {
  struct Row {
    const char* what;
    AniDesc desc;
    std::vector<Step> want;
  };
  const Bytes a = frame(0xA), b = frame(0xB);
  // Delays are rate × 1000 / 60 ms, rounded: 6 gives 100, 12 gives 200, 3 gives 50, 2 gives 33 and
  // 1 gives 17. A per-step 0 also yields 17 here. Per-step rates are looked up by step position,
  // so a skipped step still uses up its rate.
  const Row rows[] = {
      {"no sequence, default rate 6",
       {{a, b}, std::nullopt, {}, {}, {}, std::nullopt},
       {{0xA, 100}, {0xB, 100}}},
      {"sequence 1 0 1 with the anih rate",
       {{a, b}, 12u, {}, {1, 0, 1}, {}, std::nullopt},
       {{0xB, 200}, {0xA, 200}, {0xB, 200}}},
      {"anih rate 0 keeps the default",
       {{a, b}, 0u, {}, {1, 0, 1}, {}, std::nullopt},
       {{0xB, 100}, {0xA, 100}, {0xB, 100}}},
      {"rates per step, short list falls back",
       {{a, b}, 3u, {1, 0}, {0, 1, 0}, {}, std::nullopt},
       {{0xA, 17}, {0xB, 17}, {0xA, 50}}},
      {"rates are capped at one minute",
       {{a, b}, std::nullopt, {3600, 99999}, {}, {}, std::nullopt},
       {{0xA, 60000}, {0xB, 60000}}},
      {"out-of-range steps produce nothing",
       {{a, b}, std::nullopt, {}, {5, 1, 2}, {}, std::nullopt},
       {{0xB, 100}}},
      {"rates stay with their step when one is skipped",
       {{a, b}, std::nullopt, {1, 2, 3}, {9, 0, 1}, {}, std::nullopt},
       {{0xA, 33}, {0xB, 50}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const auto frames = parse_ani(fixtures::write_ani(r.desc));
    ASSERT_TRUE(frames);
    EXPECT_EQ(steps_of(*frames), r.want);
    // parse_cursor_file must return the same frames as parse_ani for every row.
    EXPECT_EQ(parse_cursor_file(fixtures::write_ani(r.desc)), frames);
  }
}

TEST(AnimatedCursor, NoUsableStepGivesNoResult) {
  const Bytes a = frame(0xA);
  const std::pair<const char*, AniDesc> rows[] = {
      {"every sequence entry out of range", {{a, a}, std::nullopt, {}, {2, 7}, {}, std::nullopt}},
      {"no frames", {{}, 6u, {6}, {}, {}, std::nullopt}},
      {"frames that do not decode", {{Bytes(30, 0xEE)}, std::nullopt, {}, {}, {}, std::nullopt}},
  };
  // Each case yields no result at all, instead of an empty frame list.
  for (const auto& [what, desc] : rows) EXPECT_FALSE(parse_ani(fixtures::write_ani(desc))) << what;
}

TEST(AnimatedCursor, ChunkWalkBounds) {
  const Bytes a = frame(0xA), b = frame(0xB);
  // Odd-sized chunks before the frames are padded and skipped.
  AniDesc odd{{a, b},      std::nullopt, {}, {}, {{"INFO", Bytes(5, 'x')}, {"junk", Bytes(1, 0)}},
              std::nullopt};
  const auto with_odd = parse_ani(fixtures::write_ani(odd));
  ASSERT_TRUE(with_odd);
  EXPECT_EQ(with_odd->size(), 2u);

  // A RIFF size that ends before the frame list hides it.
  AniDesc short_riff{{a}, std::nullopt, {}, {}, {}, 4u};
  // A RIFF size of 4 covers only the form type, so the chunk walk ends before any chunk.
  EXPECT_FALSE(parse_ani(fixtures::write_ani(short_riff)));

  // A chunk claiming more bytes than the file holds is clamped to the file.
  Bytes cut = fixtures::write_ani({{a, b}, std::nullopt, {}, {}, {}, std::nullopt});
  cut.resize(cut.size() - 10);  // the second frame loses its tail
  const auto clamped = parse_ani(cut);
  ASSERT_TRUE(clamped);
  // Only the first frame survives; the clipped second one fails to decode and is dropped.
  EXPECT_EQ(steps_of(*clamped), (std::vector<Step>{{0xA, 100}}));

  // A short "anih" chunk is ignored; a LIST that is not "fram" holds no frames.
  AniDesc short_anih{{a}, std::nullopt, {}, {}, {{"anih", Bytes(30, 1)}}, std::nullopt};
  // With the 30-byte anih ignored, the default 100 ms applies.
  EXPECT_EQ(steps_of(*parse_ani(fixtures::write_ani(short_anih))), (std::vector<Step>{{0xA, 100}}));
  Bytes not_fram = fixtures::write_ani({{a}, std::nullopt, {}, {}, {}, std::nullopt});
  const std::size_t fram =
      std::string_view(reinterpret_cast<const char*>(not_fram.data()), not_fram.size())
          .find("fram");
  // Changing the list type to "Fram" shows the match is case-sensitive; with no frame list the
  // file gives no result.
  not_fram[fram] = 'F';
  EXPECT_FALSE(parse_ani(not_fram));

  // Empty input, a header cut inside the form type, and a bare RIFF/ACON header with no chunks are
  // all refused.
  for (const Bytes& tiny : {Bytes{}, Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'C', 'O'},
                            Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'C', 'O', 'N'}}) {
    EXPECT_FALSE(parse_ani(tiny));
  }
}

TEST(AnimatedCursor, AtMost256FramesAndSteps) {
  AniDesc many;
  // 300 distinct frames are written; only the first 256 are kept, so the last tag is 255.
  for (int i = 0; i < 300; ++i) many.frames.push_back(frame(static_cast<std::uint8_t>(i)));
  const auto all = parse_ani(fixtures::write_ani(many));
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 256u);
  EXPECT_EQ(tag_of(all->back()), 255);

  AniDesc long_sequence{{frame(1), frame(2)}, std::nullopt, {}, {}, {}, std::nullopt};
  // 300 sequence steps, all naming frame 1, are also cut to 256.
  long_sequence.sequence.assign(300, 1);
  const auto steps = parse_ani(fixtures::write_ani(long_sequence));
  ASSERT_TRUE(steps);
  EXPECT_EQ(steps->size(), 256u);
}

TEST(AnimatedCursor, FrameHotSpotsAreKept) {
  // Frame 2's hot spot x of 9 lies outside its 2 × 2 picture and must become 1, the last column.
  const auto frames = parse_ani(
      fixtures::write_ani({{frame(1, 1), frame(2, 9)}, std::nullopt, {}, {}, {}, std::nullopt}));
  ASSERT_TRUE(frames);
  EXPECT_EQ((*frames)[0].hotspot_x, 1u);
  EXPECT_EQ((*frames)[1].hotspot_x, 1u);  // clamped into the 2 x 2 picture
}

}  // namespace
}  // namespace quorel
