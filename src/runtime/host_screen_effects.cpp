// Whole-screen effects: the colour curtain, captured fades and transitions
// with their rule masks, the screen capture for thumbnails, and the per
// sub-step advance of every effect the tick keeps moving.
#include <algorithm>
#include <cstdlib>

#include "common/format.h"
#include "render/pixel_math.h"
#include "runtime/rect_math.h"
#include "runtime/runtime_host.h"

namespace quorel {

namespace {

// Speed value meaning a jump straight to the target instead of stepping.
constexpr std::uint8_t kInstant = 255;
// The smallest step for curtain speeds, and the floor for transition fade speeds.
constexpr std::int32_t kSlowestFade = 16;
// The largest width or height that capture_screen accepts.
constexpr std::uint32_t kMaxCaptureSide = 2048;
// The curtain never moves by less than this per step, whatever speed was stored.
constexpr std::uint8_t kCurtainSmallestStep = 8;
// How much portrait alpha changes per sub-step.
constexpr std::uint8_t kPortraitStep = 32;

// Speeds 1..254 move step by step, at least 16 a step; any other is instant.
std::uint8_t curtain_speed(std::int32_t speed) {
  // Examples: 3 gives 16 and 100 gives 100, while 0, 255, -5 and 300 all give 255, instant.
  if (speed >= 1 && speed <= 254) return static_cast<std::uint8_t>(std::max(speed, kSlowestFade));
  return kInstant;
}

std::uint8_t move_toward(std::uint8_t value, std::uint8_t target, std::uint8_t step) {
  // The sums are done in int so that value + step and value - step cannot wrap. The result stops
  // exactly on target: 240 moved toward 255 by 32 gives 255.
  if (value < target) return static_cast<std::uint8_t>(std::min<int>(value + step, target));
  return static_cast<std::uint8_t>(std::max<int>(value - step, target));
}

std::uint32_t add_ms(std::uint32_t a, std::uint32_t b) {
  // Saturates at UINT32_MAX instead of wrapping.
  return a > UINT32_MAX - b ? UINT32_MAX : a + b;
}

// Ends a fade: the picture gets back the alpha it was captured with.
void end_fade(FadeSprite& fade) {
  fade.active = false;
  // Pixels are 4 bytes each with alpha at index 3. Taking the smaller count stops a saved alpha
  // list and a surface of different sizes from running past either one.
  const std::size_t n = std::min(fade.saved_alpha.size(), fade.surface.pixels.size() / 4);
  for (std::size_t i = 0; i < n; ++i) fade.surface.pixels[i * 4 + 3] = fade.saved_alpha[i];
}

bool any_slot_running(const AnimeSlots& slots) {
  for (const auto& bank : slots.banks) {
    for (const AnimeSlotState& s : bank) {
      // Only a slot that is active and not paused counts, so when every slot is paused the anime
      // advance is skipped.
      if (s.active && !s.paused) return true;
    }
  }
  return false;
}

void advance_shake(ShakeState& shake, std::uint32_t elapsed_ms) {
  shake.elapsed_ms = add_ms(shake.elapsed_ms, elapsed_ms);
  // A duration of 0 ends the shake at the first advance, which also keeps the division below from
  // dividing by zero.
  if (shake.elapsed_ms >= shake.duration_ms) {
    shake.active = false;
    shake.offset_x = 0;
    shake.offset_y = 0;
    return;
  }
  // A period of 0 is treated as 1, so the period count never divides by zero.
  const std::uint32_t period = std::max(shake.period_ms, 1u);
  // The direction flips each period, and the size shrinks linearly to zero over the duration. With
  // period 33 and duration 300, at 50 ms the count 50 / 33 = 1 is odd, so sign is -1. Then f = 1 -
  // 50/300 ≈ 0.833, and amplitudes 6 and 4 give offsets -5 and -3.
  const std::int64_t sign = (shake.elapsed_ms / period) % 2 == 1 ? -1 : 1;
  const float f =
      1.0f - static_cast<float>(shake.elapsed_ms) / static_cast<float>(shake.duration_ms);
  const auto offset = [&](std::int32_t amplitude) {
    const float v = pixel::round_half_away(static_cast<float>(amplitude) * f);
    return pixel::saturate_i32(pixel::float_to_i64(v) * sign);
  };
  shake.offset_x = offset(shake.amplitude_x);
  shake.offset_y = offset(shake.amplitude_y);
}

}  // namespace

void CurtainState::raise(std::uint32_t colour, std::uint8_t speed, bool skip) {
  Curtain& c = curtain_.edit();
  c.screen_curtain_shown = true;
  c.screen_curtain_color = colour;
  c.screen_curtain_target = 255;
  c.screen_curtain_speed = speed;
  // Alpha starts at no less than speed, so the first frame already shows some curtain. It also
  // never drops below the alpha of a curtain that was being lowered. Instant speed or skip jumps
  // straight to 255.
  c.screen_curtain_alpha = speed == kInstant || skip ? 255 : std::max(speed, c.screen_curtain_alpha);
}

void CurtainState::lower(std::uint8_t speed, bool skip) {
  Curtain& c = curtain_.edit();
  c.screen_curtain_shown = false;
  c.screen_curtain_target = 0;
  c.screen_curtain_speed = speed;
  // Otherwise alpha is left where it is, and the curtain steps down over later advances.
  if (speed == kInstant || skip) c.screen_curtain_alpha = 0;
}

void CurtainState::step(bool skip) {
  if (!moving()) return;
  Curtain& c = curtain_.edit();
  // Skip or an instant speed lands on the target; otherwise alpha moves by the speed, and by at
  // least 8.
  c.screen_curtain_alpha =
      c.screen_curtain_speed == kInstant || skip
          ? c.screen_curtain_target
          : move_toward(c.screen_curtain_alpha, c.screen_curtain_target,
                        std::max(c.screen_curtain_speed, kCurtainSmallestStep));
}

void PortraitState::step(bool skip) {
  const Portrait& p = portrait_.get();
  // Nothing to do once alpha has reached its target.
  if (p.char_active_alpha == p.char_active_target) return;
  Portrait& edited = portrait_.edit();
  edited.char_active_alpha =
      skip ? edited.char_active_target
           : move_toward(edited.char_active_alpha, edited.char_active_target, kPortraitStep);
  // A fade-out that has reached 0 also hides the portrait and drops its picture, which fade_out
  // does at once under skip.
  if (edited.char_active_alpha == 0 && edited.char_active_target == 0) {
    edited.char_active_visible = false;
    char_active_.edit().reset();
  }
}

void CurtainState::restore(bool shown, std::uint32_t colour, std::uint8_t alpha) {
  Curtain& c = curtain_.edit();
  c.screen_curtain_shown = shown;
  c.screen_curtain_color = colour;
  c.screen_curtain_alpha = alpha;
  c.screen_curtain_target = alpha;
  // Alpha, target and an instant speed are set together, so a restored curtain sits still and does
  // not fade.
  c.screen_curtain_speed = kInstant;
}

void RuntimeHost::screen_command(const ScreenCommand& command) {
  switch (command.kind) {
    case ScreenCommand::Kind::CurtainOn: {
      // values[0] holds the colour as 0xRRGGBB. For example, 0xFF8000 becomes red 255, green 128,
      // blue 0, with alpha always 255.
      const auto rgb = static_cast<std::uint32_t>(command.values[0]);
      const std::uint8_t speed = curtain_speed(command.values[1]);
      scene.curtain.raise(rgba(static_cast<std::uint8_t>(rgb >> 16),
                               static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb),
                               255),
                          speed, scene.skip_active);
      // Only the curtain coming on is counted; lowering it is not.
      saturating_increment(stats.fades_started);
      break;
    }
    case ScreenCommand::Kind::CurtainOff: {
      const std::uint8_t speed = curtain_speed(command.values[0]);
      scene.curtain.lower(speed, scene.skip_active);
      // Lowering the curtain ends any captured fade at once, which gives its picture back its
      // alpha.
      if (scene.fade_sprite.edit()) end_fade(*scene.fade_sprite.edit());
      break;
    }
    case ScreenCommand::Kind::StartFade:
      // Only values[4], the step, and values[5], the flags, are read.
      start_fade(command.values[4], static_cast<std::uint32_t>(command.values[5]));
      break;
    case ScreenCommand::Kind::Redraw:
      break;
  }
}

void RuntimeHost::start_fade(std::int32_t step, std::uint32_t flags) {
  // This fade takes the pending mask whether or not capture succeeds. The reset leaves the member
  // empty after the move.
  std::optional<Bytes> mask = std::move(scene.pending_rule_mask);
  scene.pending_rule_mask.reset();
  const std::int64_t magnitude = std::llabs(std::int64_t{step});
  // The step is the magnitude clamped to 4..64, with anything below 5 becoming 4: -3 gives 4, 20
  // gives 20 and 100 gives 64.
  const auto s =
      static_cast<std::uint16_t>(magnitude < 5 ? 4 : std::min<std::int64_t>(magnitude, 64));
  // A masked transition passes 32 as the vague value, an unmasked one 16.
  const std::uint16_t vague = mask ? 32 : 16;
  auto captured = FadeSprite::capture(scene.layers.back_buffer(), std::move(mask), s, vague,
                                      (flags & 1u) != 0, (flags & 2u) != 0);
  // On failure the error is logged, any earlier fade sprite is left in place, and nothing is
  // counted.
  if (!captured) {
    log(format("FadeSprite::capture failed: {}", captured.error().message()));
    return;
  }
  scene.fade_sprite.edit() = std::move(captured).value();
  saturating_increment(stats.fades_started);
}

void RuntimeHost::transition_command(const TransitionCommand& command) {
  if (const auto* fade = std::get_if<TransitionCommand::Fade>(&command.form)) {
    // While skipping no fade is captured, but the layer copy and the dialogue clear still run.
    if (!scene.skip_active) start_fade(std::max(fade->speed, kSlowestFade), 0);
    (void)scene.layers.copy_rect(0, CdibStore::kWorkA, 0, 0, std::nullopt, true);
    clear_current_dialogue(std::nullopt);
  } else if (const auto* rect = std::get_if<TransitionCommand::FadeRect>(&command.form)) {
    if (!scene.skip_active) {
      start_fade(std::max(rect->speed, kSlowestFade), static_cast<std::uint32_t>(rect->flags));
    }
    // A rect with zero or negative width or height copies and clears nothing. This also keeps the
    // unsigned casts below from wrapping.
    if (rect->width >= 1 && rect->height >= 1) {
      const Rect area{rect->x, rect->y, static_cast<std::uint32_t>(rect->width),
                      static_cast<std::uint32_t>(rect->height)};
      (void)scene.layers.copy_rect(0, CdibStore::kWorkA, rect->x, rect->y, area, true);
      clear_current_dialogue(area);
    }
  } else if (const auto* mask = std::get_if<TransitionCommand::SetMask>(&command.form)) {
    load_rule_mask(mask->mask_id);
  }
}

void RuntimeHost::load_rule_mask(std::int32_t id) {
  // The id is zero-padded to two digits and negatives read as 0: id 5 gives "05.bin", id 123 gives
  // "123.bin" and id -4 gives "00.bin".
  const std::string name = format("{:02}.bin", std::max(id, 0));
  auto bytes = files.assets.open_any(ResourceKind::Data, name);
  if (!bytes) {
    // Only a file that is absent is recorded as a miss; other open errors just return.
    if (bytes.error().kind == ArchiveError::Kind::NotFound) {
      files.assets.record_miss(ResourceKind::Data, name);
    }
    return;
  }
  // A mask holds one byte per pixel of the canvas; anything else is not one.
  if (bytes->size() != std::uint64_t{canvas_width()} * canvas_height()) return;
  // The mask waits here until the next start_fade takes it.
  scene.pending_rule_mask = std::move(bytes).value();
}

std::optional<Bytes> RuntimeHost::capture_screen(std::uint32_t width, std::uint32_t height) {
  // Sizes outside 1..2048 are refused, which caps the buffer at 2048 * 2048 * 4 bytes.
  if (width < 1 || width > kMaxCaptureSide || height < 1 || height > kMaxCaptureSide) {
    return std::nullopt;
  }
  const Surface& src = scene.layers.back_buffer();
  // A zero-size back buffer is treated as 1 wide or 1 high so the scaling stays defined. All its
  // output pixels then fall into the black branch below.
  const std::uint64_t sw = std::max(src.width, 1u);
  const std::uint64_t sh = std::max(src.height, 1u);
  Bytes out(std::size_t{width} * height * 4);
  std::uint8_t* d = out.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    // Nearest-pixel scaling: each output row and column maps to floor(index * source size / output
    // size). With an 800 by 600 source and a 160 by 120 output, x = 1 reads source column 5.
    const std::uint64_t sy = y * sh / height;
    for (std::uint32_t x = 0; x < width; ++x, d += 4) {
      const std::uint64_t sx = x * sw / width;
      if (sx >= src.width || sy >= src.height) {
        d[0] = 0, d[1] = 0, d[2] = 0, d[3] = 255;
        continue;
      }
      const std::uint8_t* s = src.pixels.data() + src.offset(static_cast<std::uint32_t>(sx),
                                                             static_cast<std::uint32_t>(sy));
      // Bytes 0 and 2 are swapped and bytes 1 and 3 are kept, which reverses the colour channel
      // order in the output.
      d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
    }
  }
  return out;
}

void RuntimeHost::advance_effects(std::uint32_t elapsed_ms, bool skip) {
  if (scene.fade_sprite.get() && scene.fade_sprite.get()->active) {
    // A fade ends when its step returns false, or at once when skipping.
    if (skip || !scene.fade_sprite.edit()->step()) end_fade(*scene.fade_sprite.edit());
  }

  // Curtain and portrait each move at most one step per call, and skip lands them on their
  // targets.
  scene.curtain.step(skip);

  scene.portrait.step(skip);

  // The shake runs on elapsed time rather than on steps.
  if (scene.shake.get() && scene.shake.get()->active) {
    advance_shake(*scene.shake.edit(), elapsed_ms);
  }

  // The frames drawn move the layers' revisions.
  if (any_slot_running(anime)) advance_anime_slots(anime, elapsed_ms, scene.layers);

  pointer.advance_cursor(elapsed_ms);

  if (movie.playing && !movie.paused) {
    // Skip brings the movie to its end at once. A duration of 0 also ends it at the first advance.
    movie.elapsed_ms = skip ? movie.duration_ms : add_ms(movie.elapsed_ms, elapsed_ms);
    if (movie.elapsed_ms >= movie.duration_ms) movie.playing = false;
  }
}

}  // namespace quorel
