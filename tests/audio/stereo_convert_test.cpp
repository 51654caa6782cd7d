/*
 * Checks downmix_frame, which reduces one frame of any channel count to a left and right pair.
 * Also checks to_stereo_at_rate, which turns a whole decode into interleaved stereo at another
 * rate by linear interpolation.
 */
#include <gtest/gtest.h>

#include "audio/decode.h"

namespace quorel {
namespace {

DecodedAudio sound(std::uint32_t rate, std::uint16_t channels, std::vector<float> samples) {
  DecodedAudio d;
  d.sample_rate = rate;
  d.channels = channels;
  d.samples.assign(samples.begin(), samples.end());
  return d;
}

TEST(DownmixFrame, Layouts) {
  const std::vector<float> three = {0.2f, 0.5f, 0.6f, 1.0f, 2.0f, 3.0f};
  // With three channels, left is the mean of channels 0 and 2 and right is channel 1, so frame 1
  // gives (1 + 3) / 2 = 2 and 2.
  EXPECT_EQ(downmix_frame(3, three, 0), (std::pair{(0.2f + 0.6f) / 2.0f, 0.5f}));
  EXPECT_EQ(downmix_frame(3, three, 1), (std::pair{2.0f, 2.0f}));
  const std::vector<float> six = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(downmix_frame(6, six, 0), (std::pair{3.0f, 4.0f}));
  const std::vector<float> mono = {0.1f, 0.7f};
  // Mono copies its sample to both sides, and stereo passes through unchanged.
  EXPECT_EQ(downmix_frame(1, mono, 1), (std::pair{0.7f, 0.7f}));
  const std::vector<float> stereo = {0.1f, 0.2f, 0.3f, 0.4f};
  EXPECT_EQ(downmix_frame(2, stereo, 1), (std::pair{0.3f, 0.4f}));
}

TEST(ToStereoAtRate, FrameCounts) {
  struct Case {
    const char* name;
    std::uint32_t in_rate, out_rate;
    std::uint16_t channels;
    std::size_t samples;
    std::size_t expected_frames;
  };
  // Trailing samples that do not fill a frame are dropped (7 samples / 3 channels gives 2 frames).
  // Zero channels or a zero rate give an empty but successful result. 5 frames at half the rate
  // give 3, rounding up.
  const std::vector<Case> cases = {
      {"22050 -> 44100", 22050, 44100, 1, 10, 20},
      {"1 frame to 8000", 44100, 8000, 1, 1, 1},
      {"1 frame to 48000", 44100, 48000, 1, 1, 1},
      {"same rate", 8000, 8000, 2, 8, 4},
      {"partial frame dropped", 8000, 8000, 3, 7, 2},
      {"fewer samples than channels", 8000, 8000, 3, 2, 0},
      {"no channels", 8000, 8000, 0, 4, 0},
      {"rate 0", 0, 8000, 1, 4, 0},
      {"output rate 0", 8000, 0, 1, 4, 0},
      {"44100 -> 22050 rounds", 44100, 22050, 1, 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = to_stereo_at_rate(sound(c.in_rate, c.channels, std::vector<float>(c.samples, 0.5f)),
                               c.out_rate);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->size(), 2 * c.expected_frames);
  }
}

TEST(ToStereoAtRate, LinearInterpolationHoldsTheLastFrame) {
  // Doubling 3 frames samples at positions 0, 0.5, 1, 1.5, 2 and 2.5, giving 0, 0.5, 1, 0.75 and
  // 0.5. The last position, past the end, holds 0.5.
  auto up = to_stereo_at_rate(sound(22050, 1, {0.0f, 1.0f, 0.5f}), 44100);
  ASSERT_TRUE(up.ok());
  EXPECT_EQ(*up, (std::vector<float>{0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 1.0f, 0.75f, 0.75f, 0.5f, 0.5f,
                                     0.5f, 0.5f}));
  auto three = to_stereo_at_rate(sound(8000, 3, {0.2f, 0.5f, 0.6f}), 8000);
  ASSERT_TRUE(three.ok());
  EXPECT_EQ(*three, (std::vector<float>{(0.2f + 0.6f) / 2.0f, 0.5f}));
  auto down =
      to_stereo_at_rate(sound(16000, 2, {0.0f, 1.0f, 0.25f, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f}), 8000);
  ASSERT_TRUE(down.ok());
  // Halving 4 frames keeps input frames 0 and 2: (0, 1) and (0.5, 0).
  EXPECT_EQ(*down, (std::vector<float>{0.0f, 1.0f, 0.5f, 0.0f}));
}

}  // namespace
}  // namespace quorel
