// Layer numbers, rectangles, offsets and scales come from game scripts: run a
// byte-driven sequence of layer and drawing operations with arbitrary values.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "render/anime.h"
#include "render/cdib.h"
#include "render/fade_sprite.h"
#include "render/hit_region.h"
#include "render/surface.h"

namespace {

// A cursor over the unread input: p and n advance together, so n reaching zero ends the operation
// loop in the entry point.
struct Input {
  const std::uint8_t* p;
  std::size_t n;
  template <class T>
  T take() {
    T v{};
    // When fewer bytes remain than the type needs, only those are copied and the rest of v stays
    // zero; with 2 bytes left, take<std::int32_t>() fills the first two bytes and leaves n at 0.
    const std::size_t k = n < sizeof(T) ? n : sizeof(T);
    std::memcpy(&v, p, k);
    p += k;
    n -= k;
    return v;
  }
};

std::int64_t layer_index(Input& in) {
  const auto v = in.take<std::int8_t>();
  // Values from -3 up pass through, so -1 also reaches the store; below -3 the low bit folds them,
  // e.g. -4 gives -2 and -5 gives -3.
  return v < -3 ? -2 - (v & 1) : v;  // -2/-3 work buffers, 0..127 slots
}

quorel::Rect rect(Input& in) {
  // Braced initializers are evaluated left to right, so the four reads land in x, y and the two
  // unsigned fields in input order.
  return quorel::Rect{in.take<std::int32_t>(), in.take<std::int32_t>(), in.take<std::uint32_t>(),
                      in.take<std::uint32_t>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  Input in{data, size};
  CdibStore store(24, 16, 8);
  AnimeSlots slots;
  // Each operation reads an op byte, two layer bytes, x, y and a flag byte whose bit 0 adds a
  // 16-byte rectangle, then any extras its case takes.
  for (int ops = 0; in.n > 0 && ops < 64; ++ops) {
    const auto op = in.take<std::uint8_t>();
    const std::int64_t a = layer_index(in);
    const std::int64_t b = layer_index(in);
    const auto x = in.take<std::int32_t>();
    const auto y = in.take<std::int32_t>();
    std::optional<Rect> r;
    if (in.take<std::uint8_t>() & 1) r = rect(in);
    // The low four bits choose the operation; bits 16, 32, 64 and 128 of op serve as that
    // operation's own flags.
    switch (op % 16) {
      case 0:
        (void)store.copy_rect(a, b, x, y, r, op & 16);
        break;
      case 1:
        (void)store.copy_rect_keyed(a, b, x, y, r, in.take<std::uint32_t>());
        break;
      case 2:
        (void)store.blend_rect_const(a, b, x, y, r, in.take<std::uint8_t>());
        break;
      case 3:
        (void)store.blend_rect_alpha(a, b, x, y, r);
        break;
      case 4:
        (void)store.fill_rect(a, r.value_or(Rect{}), in.take<std::uint32_t>(), op & 16);
        break;
      case 5:
        (void)store.set_alpha_rect(a, r.value_or(Rect{}), in.take<std::uint8_t>());
        break;
      case 6:
        (void)store.halve_rect(a, r.value_or(Rect{}));
        break;
      case 7: {
        // Each side is 0..39, so an empty layer can be set too.
        const auto w = in.take<std::uint8_t>() % 40;
        const auto h = in.take<std::uint8_t>() % 40;
        (void)store.set_layer(a, Surface(w, h));
        break;
      }
      case 8:
        store.clear_layer(a);
        break;
      case 9:
        store.set_layer_count(in.take<std::uint8_t>() % 40);
        break;
      case 10:
        (void)shift_surface(store.back_buffer(), x, y);
        break;
      case 11: {
        const Surface* s = store.layer(b);
        Surface* d = store.layer_mut(a);
        // Skips missing layers and a blit of a layer onto itself.
        if (s == nullptr || d == nullptr || s == d) break;
        BlitParams p;
        p.src_rect = r;
        p.dst_x = x;
        p.dst_y = y;
        p.scale_x = in.take<float>();
        p.scale_y = in.take<float>();
        p.flip_x = op & 16;
        p.flip_y = op & 32;
        p.blend = static_cast<BlendMode>(in.take<std::uint8_t>() % 9);
        p.opacity = in.take<std::uint8_t>();
        if (op & 64) p.tint = std::array<std::uint8_t, 4>{1, 2, 3, 4};
        if (op & 128) p.clip = rect(in);
        blit_scaled(*d, *s, p);
        break;
      }
      case 12: {
        Surface* d = store.layer_mut(a);
        if (d == nullptr) break;
        const auto mode = static_cast<BlendMode>(in.take<std::uint8_t>() % 9);
        draw_rect_outline(*d, r.value_or(Rect{}), x, in.take<std::uint32_t>(), mode);
        break;
      }
      case 13: {
        // op >> 4 is 0..15, so banks 0..5 can be reached twice; op 221 gives 13, bank 3. The slots
        // live only for this input, so frames pile up across operations of one input.
        AnimeSlotState& s = slots.banks[static_cast<std::size_t>(op >> 4) % 10][0];
        s.frames.push_back(AnimeFrame{x, y, 5, 5, y, x, in.take<std::uint32_t>()});
        s.src_layer = b;
        s.dst_layer = a;
        s.active = true;
        s.looping = op & 16;
        s.alpha_blend = op & 32;
        s.frame_index = in.take<std::uint8_t>();
        (void)advance_anime_slots(slots, in.take<std::uint32_t>(), store);
        break;
      }
      case 14: {
        const Surface& back = store.back_buffer();
        std::optional<Bytes> mask;
        if (op & 64) {
          // One byte per pixel (or one short when bit 7 says so), from a seed byte.
          const std::size_t count = back.pixel_count();
          // Bit 7 asks for a mask one byte short of the pixel count; an empty back buffer gives an
          // empty mask.
          const std::size_t want = (op & 128) && count > 0 ? count - 1 : count;
          const auto seed = in.take<std::uint8_t>();
          mask.emplace(want);
          // Each byte is seed times i cut to 8 bits: seed 3 at i 100 gives 300, stored as 44.
          for (std::size_t i = 0; i < want; ++i) (*mask)[i] = static_cast<std::uint8_t>(seed * i);
        }
        auto f = FadeSprite::capture(back, std::move(mask), in.take<std::uint16_t>(),
                                     in.take<std::uint16_t>(), op & 16, op & 32);
        // At most four steps, none if capture failed, fewer once step returns false.
        for (int i = 0; f && i < 4 && f->step(); ++i) {
        }
        break;
      }
      case 15: {
        HitRegion h;
        h.x = x;
        h.y = y;
        h.width = in.take<std::int32_t>();
        h.height = in.take<std::int32_t>();
        h.visible = true;
        // The mask is a copy of layer b when it exists.
        if (const Surface* m = store.layer(b)) h.mask = *m;
        (void)h.contains(in.take<std::int32_t>(), in.take<std::int32_t>());
        break;
      }
    }
  }
  return 0;
}
