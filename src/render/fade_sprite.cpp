/*
 * Fades a captured picture by rewriting only its alpha bytes. capture saves each pixel's alpha
 * and, for a fade-in, clears it. Each step then recomputes alpha from the saved values. Without a
 * mask every pixel gets the fraction progress/end of its saved alpha. With a mask, each pixel's
 * mask byte is compared with progress, so lower bytes change first. The call that reaches the end
 * writes the final alphas and clears active.
 */
#include "render/fade_sprite.h"

#include <algorithm>
#include <array>

#include "common/format.h"
#include "render/pixel_math.h"

namespace quorel {

namespace {

// One masked step over n pixels, with the edge kind and direction fixed so the
// loop body is free of branches: levels below `threshold` are done, levels
// below `progress` are on the soft edge, the rest keep their alpha.
template <bool kHard, bool kFadeIn>
void mask_step(std::uint8_t* px, const std::uint8_t* saved, const std::uint8_t* mask, std::size_t n,
               std::uint32_t progress, std::uint32_t threshold) {
  // Example, soft fade-out with saved alpha 200, progress 112 and threshold 48: level 10 lies
  // below the threshold and gets 0; level 60 has gap 52 and gets 148; level 120 keeps its current
  // alpha.
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t s = saved[i];
    const std::uint32_t level = mask[i];
    const std::uint32_t current = px[i * 4 + 3];
    const std::uint32_t done = kFadeIn ? s : 0;
    std::uint32_t v;
    if constexpr (kHard) {
      v = level < progress ? done : current;
    } else {
      const std::uint32_t gap = level < progress ? progress - level : 0;
      // Clamping the gap to the saved alpha keeps s - d from wrapping below 0 on a fade-out.
      const std::uint32_t d = gap < s ? gap : s;
      const std::uint32_t edge = kFadeIn ? d : s - d;
      v = level < threshold ? done : (level < progress ? edge : current);
    }
    px[i * 4 + 3] = static_cast<std::uint8_t>(v);
  }
}

}  // namespace

Result<FadeSprite, RenderError> FadeSprite::capture(Surface picture, std::optional<Bytes> mask,
                                                    std::uint16_t step, std::uint16_t vague,
                                                    bool fade_in, bool hard) {
  const std::uint64_t count = static_cast<std::uint64_t>(picture.width) * picture.height;
  if (mask && mask->size() != count) {
    return Err(
        RenderError::invalid_surface(format("rule mask byte length {} does not match {}x{} ({})",
                                            mask->size(), picture.width, picture.height, count)));
  }
  FadeSprite f;
  // Taking the smaller count means a short pixel buffer limits which pixels are saved and later
  // rewritten.
  const std::size_t n = std::min<std::size_t>(picture.pixels.size() / 4, picture.pixel_count());
  f.saved_alpha.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    f.saved_alpha[i] = picture.pixels[i * 4 + 3];
    if (fade_in) picture.pixels[i * 4 + 3] = 0;
  }
  f.surface = std::move(picture);
  f.mask = std::move(mask);
  f.step_size = std::max<std::uint16_t>(step, 1);
  f.vague = vague;
  f.fade_in = fade_in;
  f.hard = hard;
  f.active = true;
  return f;
}

bool FadeSprite::step() {
  if (!active) return false;
  const std::uint32_t stride = std::max<std::uint16_t>(step_size, 1);
  progress = static_cast<std::uint16_t>(std::min<std::uint32_t>(progress + stride, 65535));
  const std::uint32_t p = progress;
  const std::uint32_t end = std::min<std::uint32_t>(std::uint32_t{vague} + 256, 65535);
  // The threshold is progress less vague, rounded down to a multiple of the stride: vague 64,
  // stride 16 and progress 100 give 32. Mask levels below it are finished, not on the edge.
  const std::uint32_t threshold = p < vague ? 0 : (p - vague) / stride * stride;

  std::uint8_t* px = surface.pixels.data();
  const std::size_t pixels = std::min(saved_alpha.size(), surface.pixels.size() / 4);
  if (!mask) {
    // Example: vague 0 gives end 256, so progress 128 gives 0.5, and a fade-out takes saved alpha
    // 200 to 100.
    float f = std::min(1.0f, static_cast<float>(p) / static_cast<float>(end));
    if (!fade_in) f = 1.0f - f;
    // Every pixel with the same saved alpha gets the same value: one table per step.
    std::array<std::uint8_t, 256> level{};
    for (std::uint32_t s = 0; s < 256; ++s) {
      level[s] = pixel::round_to_byte(static_cast<float>(s) * f);
    }
    for (std::size_t i = 0; i < pixels; ++i) px[i * 4 + 3] = level[saved_alpha[i]];
  } else {
    const std::size_t n = std::min(pixels, mask->size());
    const std::uint8_t* m = mask->data();
    const std::uint8_t* saved = saved_alpha.data();
    if (hard) {
      fade_in ? mask_step<true, true>(px, saved, m, n, p, threshold)
              : mask_step<true, false>(px, saved, m, n, p, threshold);
    } else {
      fade_in ? mask_step<false, true>(px, saved, m, n, p, threshold)
              : mask_step<false, false>(px, saved, m, n, p, threshold);
    }
  }
  // The step that reaches the end returns false. It writes each pixel's final alpha, the saved one
  // for a fade-in and 0 for a fade-out, so no rounding from the last step remains.
  if (p < end) return true;
  for (std::size_t i = 0; i < pixels; ++i) {
    px[i * 4 + 3] = fade_in ? saved_alpha[i] : std::uint8_t{0};
  }
  active = false;
  return false;
}

}  // namespace quorel
