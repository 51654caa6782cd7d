/*
 * Checks how FadeSprite::capture builds a fade and how step() advances it. capture rejects a mask
 * whose length is not width×height and saves each pixel's alpha. It zeroes alpha when fading in
 * and treats a step of 0 as 1. Each step() adds step_size to progress and rewrites alpha from the
 * saved values and the optional mask. It returns false on the call that finishes, leaving active
 * false.
 */
#include "render/fade_sprite.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/render/pictures.h"

namespace quorel {
namespace {

using fixtures::solid_surface;

// Collects every fourth byte from index 3 (the alpha byte); a trailing partial pixel is skipped,
// so 6 bytes yield one value.
std::vector<int> alphas(const FadeSprite& f) {
  std::vector<int> out;
  for (std::size_t i = 3; i < f.surface.pixels.size(); i += 4) out.push_back(f.surface.pixels[i]);
  return out;
}

// A row of pixels whose alphas are the given values.
Surface alpha_row(const std::vector<std::uint8_t>& a) {
  Surface s(static_cast<std::uint32_t>(a.size()), 1);
  for (std::size_t i = 0; i < a.size(); ++i) {
    s.set_pixel(static_cast<std::uint32_t>(i), 0, rgba(10, 20, 30, a[i]));
  }
  return s;
}

// Counts every step() call including the final one that returns false, so the result is the number
// of calls a fade takes.
int steps_to_end(FadeSprite& f) {
  int n = 0;
  while (true) {
    ++n;
    if (!f.step()) return n;
  }
}

TEST(FadeSprite, CaptureRejectsAMaskOfTheWrongLength) {
  // A 3x4 surface needs exactly 12 mask bytes, so 11 fails and 12 succeeds.
  auto r = FadeSprite::capture(Surface(3, 4), Bytes(11, 0), 4, 0, false, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, RenderError::Kind::InvalidSurface);
  EXPECT_EQ(r.error().message(),
            "invalid surface dimensions or buffer size: rule mask byte length 11 does not match "
            "3x4 (12)");
  EXPECT_TRUE(FadeSprite::capture(Surface(3, 4), Bytes(12, 0), 4, 0, false, false));
}

TEST(FadeSprite, CaptureSavesAlphaAndClearsItForAFadeIn) {
  // Fading out keeps the original alpha in place at capture; only progress and the flags change.
  auto out = FadeSprite::capture(alpha_row({0, 90, 255}), std::nullopt, 0, 7, false, true);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->saved_alpha, (std::vector<std::uint8_t>{0, 90, 255}));
  EXPECT_EQ(alphas(*out), (std::vector<int>{0, 90, 255}));
  EXPECT_EQ(out->step_size, 1);  // step 0 behaves as 1
  EXPECT_EQ(out->vague, 7);
  EXPECT_EQ(out->progress, 0);
  EXPECT_TRUE(out->active);
  EXPECT_TRUE(out->hard);

  // Fading in zeroes alpha but leaves the colour channels untouched.
  auto in = FadeSprite::capture(alpha_row({0, 90, 255}), std::nullopt, 3, 0, true, false);
  ASSERT_TRUE(in);
  EXPECT_EQ(alphas(*in), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(in->surface.pixel(1, 0) & 0xFFFFFF, rgba(10, 20, 30, 0));
}

TEST(FadeSprite, StepCountToCompletion) {
  struct Case {
    std::uint16_t step, vague;
    int steps;
  };
  // The expected count is the ceiling of (256 + vague) / step. For example, 4/16 gives 272 / 4 =
  // 68, 7/100 gives 356 / 7 ≈ 50.9, so 51, and 255/0 ends at 510, so 2. A mask never changes the
  // count.
  const Case cases[] = {{4, 16, 68}, {1, 0, 256},       {255, 0, 2},       {256, 0, 1},
                        {0, 0, 256}, {60000, 65000, 2}, {1000, 65535, 66}, {7, 100, 51}};
  for (const auto& c : cases) {
    for (bool masked : {false, true}) {
      std::optional<Bytes> mask;
      if (masked) mask = Bytes{0, 128, 255};
      auto f = FadeSprite::capture(alpha_row({255, 255, 255}), mask, c.step, c.vague, false, false);
      ASSERT_TRUE(f);
      EXPECT_EQ(steps_to_end(*f), c.steps) << c.step << "/" << c.vague << " mask " << masked;
      EXPECT_FALSE(f->active);
      EXPECT_EQ(alphas(*f), (std::vector<int>{0, 0, 0}));
    }
  }
}

TEST(FadeSprite, EvenFadeOutAndInFollowProgress) {
  auto out = FadeSprite::capture(alpha_row({200, 255, 1}), std::nullopt, 4, 16, false, false);
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->step());
  // f = 1 - 4/272: 200 * 0.98529 = 197.06, 255 -> 251.25, 1 -> 0.985 rounds to 1.
  EXPECT_EQ(alphas(*out), (std::vector<int>{197, 251, 1}));
  for (int i = 0; i < 33; ++i) ASSERT_TRUE(out->step());
  // progress 136 = half of the end: 100, 127.5 rounds away from zero to 128, 0.5 to 1.
  EXPECT_EQ(out->progress, 136);
  EXPECT_EQ(alphas(*out), (std::vector<int>{100, 128, 1}));

  auto in = FadeSprite::capture(alpha_row({200, 255, 17}), std::nullopt, 5, 0, true, false);
  ASSERT_TRUE(in);
  // Tracks the middle pixel so each fade-in step can be checked against the one before.
  int last_mid = -1;
  while (in->step()) {
    const int mid = alphas(*in)[1];
    EXPECT_GE(mid, last_mid);  // never going back
    last_mid = mid;
  }
  // At the end of a fade-in, every saved alpha is restored exactly.
  EXPECT_EQ(alphas(*in), (std::vector<int>{200, 255, 17}));
}

TEST(FadeSprite, SoftMaskChangesLowLevelsFirst) {
  const Bytes mask = {0, 3, 4, 255, 0};
  auto f = FadeSprite::capture(alpha_row({200, 200, 200, 200, 2}), mask, 4, 32, false, false);
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->step());  // progress 4
  // After one step of 4 with vague 32, mask 0 drops by 4 and mask 3 by 1. Masks 4 and 255 are
  // untouched, and the alpha of 2 falls to 0.
  EXPECT_EQ(alphas(*f), (std::vector<int>{196, 199, 200, 200, 0}));
  while (f->progress < 255) ASSERT_TRUE(f->step());
  EXPECT_EQ(f->progress, 256);
  EXPECT_EQ(alphas(*f)[3], 199);  // mask 255 starts once progress passes it
  // Levels below T = (progress - vague) rounded down to a multiple of the step are done.
  EXPECT_EQ(alphas(*f)[0], 0);

  auto in = FadeSprite::capture(alpha_row({200, 200, 200}), Bytes{0, 2, 9}, 4, 32, true, false);
  ASSERT_TRUE(in);
  ASSERT_TRUE(in->step());
  // The fade-in mirrors this: mask 0 shows 4, mask 2 shows 2, and mask 9 still shows nothing.
  EXPECT_EQ(alphas(*in), (std::vector<int>{4, 2, 0}));
  while (in->step()) {
  }
  EXPECT_EQ(alphas(*in), (std::vector<int>{200, 200, 200}));
}

TEST(FadeSprite, HardMaskClearsExactlyTheLevelsBelowProgress) {
  Bytes mask;
  std::vector<std::uint8_t> alpha;
  // Each mask level gets alpha m|1, which is never zero, so a cleared pixel is always
  // distinguishable from an untouched one.
  for (int m = 0; m < 256; ++m) {
    mask.push_back(static_cast<std::uint8_t>(m));
    alpha.push_back(static_cast<std::uint8_t>(m | 1));
  }
  // One step of 100 sets progress to 100: hard fade-out clears masks below 100, and hard fade-in
  // reveals exactly those.
  auto out = FadeSprite::capture(alpha_row(alpha), mask, 100, 0, false, true);
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->step());
  auto in = FadeSprite::capture(alpha_row(alpha), mask, 100, 0, true, true);
  ASSERT_TRUE(in);
  ASSERT_TRUE(in->step());
  const auto a_out = alphas(*out);
  const auto a_in = alphas(*in);
  for (int m = 0; m < 256; ++m) {
    EXPECT_EQ(a_out[m], m < 100 ? 0 : (m | 1)) << m;
    EXPECT_EQ(a_in[m], m < 100 ? (m | 1) : 0) << m;
  }
}

TEST(FadeSprite, SteppingAnEndedSpriteChangesNothing) {
  // A step of 300 passes the end of 256 on the first call.
  auto f = FadeSprite::capture(alpha_row({50}), std::nullopt, 300, 0, false, false);
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->step());
  // Copy the ended state to prove a further step() leaves it unchanged.
  const FadeSprite before = *f;
  EXPECT_FALSE(f->step());
  EXPECT_EQ(f->progress, before.progress);
  EXPECT_EQ(f->surface, before.surface);
  EXPECT_FALSE(f->active);
}

TEST(FadeSprite, ToleratesPicturesWhoseBytesDisagreeWithTheirSize) {
  Surface odd = solid_surface(2, 2, rgba(1, 1, 1, 100));
  // Six bytes hold one whole pixel plus two stray bytes, so only one alpha is saved and faded.
  odd.pixels.resize(6);  // one and a half pixels
  auto f = FadeSprite::capture(std::move(odd), std::nullopt, 128, 0, false, false);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->saved_alpha.size(), 1u);
  while (f->step()) {
  }
  EXPECT_EQ(f->surface.pixels[3], 0);
}

}  // namespace
}  // namespace quorel
