/*
 * Tests CdibStore, a numbered list of pictures where index 0 is an opaque-black back buffer and
 * kWorkA and kWorkB name two work buffers. It also tests the shared multiply table and the free
 * functions shift_surface and composite_with_table. Tests cover error texts for missing or
 * out-of-range layers, clipping of source and destination together, drawing a layer onto itself,
 * and the per-pixel rule of each operation. Further tests cover growing and clearing the list,
 * revision numbers that move with each change, and work buffers whose pixels are made only when
 * read or drawn on. A differential test runs seeded operations on a lazy and an eager store and
 * requires equal pictures and revision moves after every step.
 */
#include "render/cdib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "common/format.h"
#include "common/overwrite_buffer.h"
#include "fixtures/render/pictures.h"
#include "render/int_limits.h"

namespace quorel {
namespace {

using fixtures::coordinate_surface;
using fixtures::noise_surface;
using fixtures::solid_surface;

using test_support::kMax;
using test_support::kMin;

// Returns true when every pixel equals colour; a picture of zero width or height gives true.
bool all_pixels(const Surface& s, std::uint32_t colour) {
  for (std::uint32_t y = 0; y < s.height; ++y) {
    for (std::uint32_t x = 0; x < s.width; ++x) {
      if (s.pixel(x, y) != colour) return false;
    }
  }
  return true;
}

// mul_table()[a*256+b] holds floor(a·b/255); for example, 128·200 = 25600, and 25600/255 = 100.39,
// giving 100. Every caller must receive the same table pointer.
TEST(MulTable, HoldsProductsRoundedDownAndIsBuiltOnce) {
  const std::uint8_t* t = mul_table();
  struct Case {
    std::uint32_t a, b, want;
  };
  const Case cases[] = {{255, 255, 255}, {128, 200, 100}, {127, 100, 49},
                        {1, 254, 0},     {0, 255, 0},     {255, 17, 17}};
  for (const auto& c : cases) EXPECT_EQ(t[c.a * 256 + c.b], c.want) << c.a << "*" << c.b;
  for (std::uint32_t a = 0; a < 256; ++a) {
    for (std::uint32_t b = 0; b < 256; ++b) ASSERT_EQ(t[a * 256 + b], a * b / 255);
  }
  // The table was already requested above, so these eight threads check that concurrent callers
  // all see that same pointer.
  std::vector<const std::uint8_t*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = mul_table(); });
  }
  for (auto& th : threads) th.join();
  for (const auto* p : seen) EXPECT_EQ(p, t);
}

// A new store has the back buffer and both work buffers at the store's size in opaque black, and
// every other slot empty. Asking for zero layers still gives one, the back buffer.
TEST(CdibStore, NewStoreHasOpaqueBackBufferAndWorkBuffers) {
  CdibStore store(8, 6, 32);
  EXPECT_EQ(store.layer_count(), 32u);
  EXPECT_EQ(store.width(), 8u);
  EXPECT_EQ(store.height(), 6u);
  EXPECT_TRUE(all_pixels(store.back_buffer(), kOpaqueBlack));
  EXPECT_EQ(store.back_buffer().width, 8u);
  EXPECT_TRUE(all_pixels(store.work_a(), kOpaqueBlack));
  EXPECT_TRUE(all_pixels(store.work_b(), kOpaqueBlack));
  EXPECT_EQ(store.layer(CdibStore::kWorkA), &store.work_a());
  EXPECT_EQ(store.layer(CdibStore::kWorkB), &store.work_b());
  for (std::int64_t i = 1; i < 32; ++i) EXPECT_EQ(store.layer(i), nullptr) << i;
  EXPECT_EQ(CdibStore(4, 4, 0).layer_count(), 1u);
}

// Each two-layer operation looks up the source before checking the destination index, which is why
// case (40, 3) reports the source. A failure gives a Render error with the exact text, creates no
// layer 5 and leaves the count at 32.
TEST(CdibStore, TwoLayerOperationsReportMissingLayersAndCreateNothing) {
  struct Case {
    std::int64_t dst, src;
    const char* text;
  };
  const Case cases[] = {
      {5, 3, "render error: missing source CDIB layer 3"},
      {5, 99, "render error: missing source CDIB layer 99"},
      {40, 0, "render error: destination CDIB layer 40 out of bounds"},
      {40, 3, "render error: missing source CDIB layer 3"},  // the source is looked up first
      {-1, 0, "render error: destination CDIB layer -1 out of bounds"},
      {0, -1, "render error: missing source CDIB layer -1"},
  };
  using Op = std::function<Result<void, RenderError>(CdibStore&, std::int64_t, std::int64_t)>;
  // Each lambda passes no area, meaning the whole source, and harmless parameters, so only the
  // index checks decide the result.
  const Op ops[] = {
      [](CdibStore& s, std::int64_t d, std::int64_t r) {
        return s.copy_rect(d, r, 0, 0, {}, true);
      },
      [](CdibStore& s, std::int64_t d, std::int64_t r) {
        return s.copy_rect_keyed(d, r, 0, 0, {}, 0);
      },
      [](CdibStore& s, std::int64_t d, std::int64_t r) {
        return s.blend_rect_const(d, r, 0, 0, {}, 9);
      },
      [](CdibStore& s, std::int64_t d, std::int64_t r) {
        return s.blend_rect_alpha(d, r, 0, 0, {});
      },
  };
  for (const auto& op : ops) {
    for (const auto& c : cases) {
      CdibStore store(4, 4, 32);
      const auto r = op(store, c.dst, c.src);
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error().kind, RenderError::Kind::Render);
      EXPECT_EQ(r.error().message(), c.text);
      EXPECT_EQ(store.layer(5), nullptr);
      EXPECT_EQ(store.layer_count(), 32u);
    }
  }
}

// Fill, set-alpha and halve need an existing destination. Slot 3 is empty, 5 and 400 lie past the
// five-entry list, and -1 is rejected. A work buffer is a valid destination.
TEST(CdibStore, SingleLayerOperationsReportMissingDestination) {
  CdibStore store(4, 4, 5);
  for (std::int64_t index : {3, 5, 400, -1}) {
    const std::string want =
        "render error: missing destination CDIB layer " + std::to_string(index);
    EXPECT_EQ(store.fill_rect(index, {0, 0, 1, 1}, 0, true).error().message(), want);
    EXPECT_EQ(store.set_alpha_rect(index, {0, 0, 1, 1}, 0).error().message(), want);
    EXPECT_EQ(store.halve_rect(index, {0, 0, 1, 1}).error().message(), want);
  }
  EXPECT_TRUE(store.fill_rect(CdibStore::kWorkB, {0, 0, 1, 1}, 0x11223344u, true));
  EXPECT_EQ(store.work_b().pixel(0, 0), 0x11223344u);
}

// Copying into an empty slot first makes a transparent canvas of the store's size. The 2×2 source
// is then placed at (1,1), so only (1,1)..(2,2) take its colour.
TEST(CdibStore, CopyOntoEmptySlotStartsFromTransparentCanvas) {
  CdibStore store(6, 4, 32);
  ASSERT_TRUE(store.set_layer(2, solid_surface(2, 2, rgba(9, 8, 7, 255))));
  ASSERT_TRUE(store.copy_rect(5, 2, 1, 1, {}, true));
  const Surface* five = store.layer(5);
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five->width, 6u);
  EXPECT_EQ(five->height, 4u);
  EXPECT_EQ(five->pixel(0, 0), 0u);
  EXPECT_EQ(five->pixel(1, 1), rgba(9, 8, 7, 255));
  EXPECT_EQ(five->pixel(2, 2), rgba(9, 8, 7, 255));
  EXPECT_EQ(five->pixel(3, 2), 0u);

  // An empty clip still leaves the created canvas behind and succeeds.
  ASSERT_TRUE(store.copy_rect(6, 2, 100, 100, {}, true));
  ASSERT_NE(store.layer(6), nullptr);
  EXPECT_TRUE(all_pixels(*store.layer(6), 0));
}

// row maps each destination column of row 0 to the source column copied there. Source pixels carry
// their x in the low byte with alpha 255, so alpha 0 marks a column left untouched.
TEST(CdibStore, TwoLayerClippingMovesSourceAndDestinationTogether) {
  struct Case {
    const char* name;
    std::int32_t x, y;
    std::optional<Rect> rect;
    // destination column -> source column on row 0 (-1: untouched)
    std::vector<int> row;
  };
  // Three traces. Rect left of the source: columns -5..-1 do not exist, so destination 5..9 take
  // source 0..4. Both cut: source s lands at s - 1, so destination 0..2 take 1..3. Huge width:
  // from source 0 at destination 8, only columns 8 and 9 fit. Width 0x80000000 copies nothing.
  const Case cases[] = {
      {"rect left of the source", 0, 0, Rect{-5, 0, 10, 1}, {-1, -1, -1, -1, -1, 0, 1, 2, 3, 4}},
      {"left of the destination", -3, 0, std::nullopt, {3, 4, 5, 6, 7, 8, 9, -1, -1, -1}},
      {"both cut", -2, 0, Rect{-1, 0, 5, 1}, {1, 2, 3, -1, -1, -1, -1, -1, -1, -1}},
      {"right edge", 7, 0, Rect{4, 0, 10, 1}, {-1, -1, -1, -1, -1, -1, -1, 4, 5, 6}},
      {"huge width saturates",
       8,
       0,
       Rect{0, 0, 0x7FFFFFFFu, 1},
       {-1, -1, -1, -1, -1, -1, -1, -1, 0, 1}},
      {"width 2^31 is negative", 0, 0, Rect{0, 0, 0x80000000u, 1}, std::vector<int>(10, -1)},
      {"far right", kMax, 0, std::nullopt, std::vector<int>(10, -1)},
      {"far left", kMin, 0, std::nullopt, std::vector<int>(10, -1)},
      {"far source", 0, 0, Rect{kMax, 0, 0xFFFFFFFFu, 1}, std::vector<int>(10, -1)},
      {"far negative source", 0, 0, Rect{kMin, 0, 0x7FFFFFFFu, 1}, std::vector<int>(10, -1)},
  };
  for (const auto& c : cases) {
    CdibStore store(10, 2, 4);
    ASSERT_TRUE(store.set_layer(1, coordinate_surface(10, 2, 255)));
    // Slot 2 starts empty, so the copy creates it transparent; that is what lets alpha 0 mark
    // untouched columns.
    ASSERT_TRUE(store.copy_rect(2, 1, c.x, c.y, c.rect, true)) << c.name;
    const Surface& d = *store.layer(2);
    std::vector<int> row;
    for (std::uint32_t x = 0; x < 10; ++x) {
      const std::uint32_t p = d.pixel(x, 0);
      row.push_back(p >> 24 ? static_cast<int>(p & 0xFF) : -1);
    }
    EXPECT_EQ(row, c.row) << c.name;
  }
}

// A layer drawn onto itself must give what drawing from a separate copy of it gives.
TEST(CdibStore, SelfOverlappingOperationsDoNotSmear) {
  using Op = std::function<Result<void, RenderError>(CdibStore&, std::int64_t, std::int64_t,
                                                     std::int32_t, std::int32_t)>;
  // Every move places the destination a few pixels from the area's own position, so source and
  // destination overlap from each direction. Reading in a single fixed order would pick up pixels
  // already written.
  const Rect area{2, 1, 9, 7};
  const std::pair<const char*, Op> ops[] = {
      {"copy", [&](CdibStore& s, std::int64_t d, std::int64_t r, std::int32_t x,
                   std::int32_t y) { return s.copy_rect(d, r, x, y, area, true); }},
      {"copy colour", [&](CdibStore& s, std::int64_t d, std::int64_t r, std::int32_t x,
                          std::int32_t y) { return s.copy_rect(d, r, x, y, area, false); }},
      {"keyed", [&](CdibStore& s, std::int64_t d, std::int64_t r, std::int32_t x,
                    std::int32_t y) { return s.copy_rect_keyed(d, r, x, y, area, 0x00070302u); }},
      {"const", [&](CdibStore& s, std::int64_t d, std::int64_t r, std::int32_t x,
                    std::int32_t y) { return s.blend_rect_const(d, r, x, y, area, 77); }},
      {"alpha", [&](CdibStore& s, std::int64_t d, std::int64_t r, std::int32_t x,
                    std::int32_t y) { return s.blend_rect_alpha(d, r, x, y, area); }},
  };
  const std::pair<int, int> moves[] = {{1, 0},   {-1, 0}, {0, 1},  {0, -1}, {3, 2},
                                       {-2, -3}, {2, 0},  {-4, 5}, {5, -1}};
  for (const auto& [name, op] : ops) {
    for (auto [mx, my] : moves) {
      const Surface picture = noise_surface(12, 10, -1, 1234);
      CdibStore self(12, 10, 4);
      ASSERT_TRUE(self.set_layer(1, picture));
      CdibStore apart(12, 10, 4);
      ASSERT_TRUE(apart.set_layer(1, picture));
      ASSERT_TRUE(apart.set_layer(2, picture));
      const std::int32_t x = area.x + mx;
      const std::int32_t y = area.y + my;
      ASSERT_TRUE(op(self, 1, 1, x, y));
      ASSERT_TRUE(op(apart, 1, 2, x, y));
      // Surface equality compares the whole picture, so any smear fails it.
      EXPECT_EQ(*self.layer(1), *apart.layer(1)) << name << " by " << mx << "," << my;
    }
  }
}

// The rules are checked on solid 2×2 pictures. Copy with alpha takes all four bytes; copy without
// alpha keeps the destination alpha. The keyed copy skips pixels whose colour equals the key's,
// whatever either alpha, and otherwise copies colour only. Const and alpha blends keep the
// destination alpha and follow the floor table: at 128, red is floor(128·200/255) +
// floor(127·100/255) = 100 + 49 = 149.
TEST(CdibStore, PixelRulesOfTheTwoLayerOperations) {
  struct Case {
    const char* name;
    std::function<Result<void, RenderError>(CdibStore&)> op;
    std::uint32_t src, dst, want;
  };
  const Case cases[] = {
      {"copy with alpha", [](CdibStore& s) { return s.copy_rect(2, 1, 0, 0, {}, true); },
       rgba(1, 2, 3, 4), rgba(9, 9, 9, 9), rgba(1, 2, 3, 4)},
      {"copy colour keeps alpha", [](CdibStore& s) { return s.copy_rect(2, 1, 0, 0, {}, false); },
       rgba(1, 2, 3, 4), rgba(9, 9, 9, 9), rgba(1, 2, 3, 9)},
      {"key colour skipped whatever its alpha",
       [](CdibStore& s) { return s.copy_rect_keyed(2, 1, 0, 0, {}, rgba(0, 255, 0, 17)); },
       rgba(0, 255, 0, 200), rgba(9, 9, 9, 9), rgba(9, 9, 9, 9)},
      {"other colours copied, alpha kept",
       [](CdibStore& s) { return s.copy_rect_keyed(2, 1, 0, 0, {}, rgba(0, 255, 0, 0)); },
       rgba(0, 255, 1, 0), rgba(9, 9, 9, 9), rgba(0, 255, 1, 9)},
      {"const 128", [](CdibStore& s) { return s.blend_rect_const(2, 1, 0, 0, {}, 128); },
       rgba(200, 0, 255, 1), rgba(100, 255, 255, 50), rgba(149, 127, 255, 50)},
      {"const 255 copies colour",
       [](CdibStore& s) { return s.blend_rect_const(2, 1, 0, 0, {}, 255); }, rgba(200, 0, 255, 1),
       rgba(100, 255, 3, 50), rgba(200, 0, 255, 50)},
      {"const 0 leaves", [](CdibStore& s) { return s.blend_rect_const(2, 1, 0, 0, {}, 0); },
       rgba(200, 0, 255, 1), rgba(100, 255, 3, 50), rgba(100, 255, 3, 50)},
      {"alpha 128", [](CdibStore& s) { return s.blend_rect_alpha(2, 1, 0, 0, {}); },
       rgba(200, 0, 255, 128), rgba(100, 255, 255, 50), rgba(149, 127, 255, 50)},
      {"alpha 0 leaves", [](CdibStore& s) { return s.blend_rect_alpha(2, 1, 0, 0, {}); },
       rgba(200, 0, 255, 0), rgba(100, 255, 3, 50), rgba(100, 255, 3, 50)},
      {"alpha 255 copies colour", [](CdibStore& s) { return s.blend_rect_alpha(2, 1, 0, 0, {}); },
       rgba(200, 0, 255, 255), rgba(100, 255, 3, 50), rgba(200, 0, 255, 50)},
  };
  for (const auto& c : cases) {
    CdibStore store(2, 2, 4);
    ASSERT_TRUE(store.set_layer(1, solid_surface(2, 2, c.src)));
    ASSERT_TRUE(store.set_layer(2, solid_surface(2, 2, c.dst)));
    ASSERT_TRUE(c.op(store)) << c.name;
    EXPECT_TRUE(all_pixels(*store.layer(2), c.want))
        << c.name << ": got " << std::hex << store.layer(2)->pixel(0, 0);
  }
}

// Pixel blends round each product; the layer store's blends round down
// through the table. The same colours give different results on purpose.
TEST(CdibStore, LayerBlendsRoundDownWherePixelBlendsRound) {
  // The rounding rule gives 150 here: (200·128·255 + 100·255·127 + 32512) / 65025 = 150.7, rounded
  // down to 150.
  const std::uint32_t src = rgba(200, 200, 200, 128);
  const std::uint32_t dst = rgba(100, 100, 100, 255);
  EXPECT_EQ(blend_pixel(dst, src, BlendMode::Normal), rgba(150, 150, 150, 255));
  CdibStore store(1, 1, 3);
  ASSERT_TRUE(store.set_layer(1, solid_surface(1, 1, src)));
  ASSERT_TRUE(store.set_layer(2, solid_surface(1, 1, dst)));
  ASSERT_TRUE(store.blend_rect_alpha(2, 1, 0, 0, std::nullopt));
  // The floor table gives 100 + 49 = 149.
  EXPECT_EQ(store.layer(2)->pixel(0, 0), rgba(149, 149, 149, 255));
}

// The row is 4×1 white with alpha 200. Halving pixel 0 gives 127 per channel, 255/2 rounded down.
// Fill without alpha keeps 200, while fill with alpha writes 4. set_alpha over columns -5..3 clips
// to the whole row and sets 7. A width of 0x80000000 clips to nothing.
TEST(CdibStore, SingleLayerPixelRules) {
  CdibStore store(4, 1, 2);
  ASSERT_TRUE(store.set_layer(1, solid_surface(4, 1, rgba(255, 255, 255, 200))));
  ASSERT_TRUE(store.halve_rect(1, {0, 0, 1, 1}));
  ASSERT_TRUE(store.fill_rect(1, {1, 0, 1, 1}, rgba(1, 2, 3, 4), false));
  ASSERT_TRUE(store.fill_rect(1, {2, 0, 1, 1}, rgba(1, 2, 3, 4), true));
  ASSERT_TRUE(store.set_alpha_rect(1, {-5, 0, 9, 1}, 7));
  ASSERT_TRUE(store.halve_rect(1, {0, 0, 0x80000000u, 1}));  // empty clip: nothing
  const Surface& s = *store.layer(1);
  EXPECT_EQ(s.pixel(0, 0), rgba(127, 127, 127, 7));
  EXPECT_EQ(s.pixel(1, 0), rgba(1, 2, 3, 7));
  EXPECT_EQ(s.pixel(2, 0), rgba(1, 2, 3, 7));
  EXPECT_EQ(s.pixel(3, 0), rgba(255, 255, 255, 7));
}

// Operations clip to the stored picture's own size, not the store's. The 100×100 fill changes only
// the 3×2 picture. Copying it at (1,1) into a 2×2 picture reaches only (1,1).
TEST(CdibStore, OperationsClipAgainstTheSizesOfStoredPictures) {
  CdibStore store(8, 8, 4);
  ASSERT_TRUE(store.set_layer(1, solid_surface(3, 2, rgba(5, 5, 5, 255))));
  ASSERT_TRUE(store.fill_rect(1, {0, 0, 100, 100}, rgba(6, 6, 6, 6), true));
  EXPECT_TRUE(all_pixels(*store.layer(1), rgba(6, 6, 6, 6)));
  ASSERT_TRUE(store.set_layer(2, Surface(2, 2)));
  ASSERT_TRUE(store.copy_rect(2, 1, 1, 1, {}, true));
  EXPECT_EQ(store.layer(2)->pixel(1, 1), rgba(6, 6, 6, 6));
  EXPECT_EQ(store.layer(2)->pixel(0, 1), 0u);
  // A picture whose bytes are fewer than its size says is treated as empty.
  Surface broken(4, 4);
  // Three bytes for a 4×4 picture. As either source or destination it takes no pixels, and every
  // call still succeeds.
  broken.pixels.resize(3);
  ASSERT_TRUE(store.set_layer(3, broken));
  EXPECT_TRUE(store.copy_rect(3, 1, 0, 0, {}, true));
  EXPECT_TRUE(store.copy_rect(1, 3, 0, 0, {}, true));
  EXPECT_TRUE(store.fill_rect(3, {0, 0, 4, 4}, 1, true));
}

// set_layer grows the list to hold its index (40 gives 41 layers) but fails for -1 and INT64_MAX.
// Clearing a numbered slot empties it, and clearing past the end changes nothing. Clearing layer 0
// or a work buffer brings back an opaque-black canvas of the store's size. set_layer_count resizes
// the list, never below one layer.
TEST(CdibStore, SetLayerClearLayerAndCount) {
  CdibStore store(4, 3, 5);
  ASSERT_TRUE(store.set_layer(40, solid_surface(1, 1, 1)));
  EXPECT_EQ(store.layer_count(), 41u);
  EXPECT_EQ(store.layer(39), nullptr);
  ASSERT_NE(store.layer(40), nullptr);
  EXPECT_FALSE(store.set_layer(-1, Surface(1, 1)));
  EXPECT_FALSE(store.set_layer(std::numeric_limits<std::int64_t>::max(), Surface(1, 1)));

  ASSERT_TRUE(store.set_layer(2, solid_surface(1, 1, 2)));
  store.clear_layer(2);
  EXPECT_EQ(store.layer(2), nullptr);
  store.clear_layer(700);
  EXPECT_EQ(store.layer_count(), 41u);

  ASSERT_TRUE(store.set_layer(0, solid_surface(2, 2, 0xFFFFFFFFu)));
  EXPECT_EQ(store.back_buffer().width, 2u);
  store.clear_layer(0);
  EXPECT_EQ(store.back_buffer().width, 4u);
  EXPECT_EQ(store.back_buffer().height, 3u);
  EXPECT_TRUE(all_pixels(store.back_buffer(), kOpaqueBlack));

  ASSERT_TRUE(store.set_layer(CdibStore::kWorkA, solid_surface(1, 1, 5)));
  ASSERT_TRUE(store.set_layer(CdibStore::kWorkB, solid_surface(1, 1, 5)));
  store.clear_layer(CdibStore::kWorkA);
  EXPECT_EQ(store.work_a().width, 4u);
  EXPECT_TRUE(all_pixels(store.work_a(), kOpaqueBlack));
  EXPECT_EQ(store.work_b().width, 1u);
  store.reset_work_buffers();
  EXPECT_TRUE(all_pixels(store.work_b(), kOpaqueBlack));
  EXPECT_EQ(store.work_b().height, 3u);

  store.set_layer_count(3);
  EXPECT_EQ(store.layer_count(), 3u);
  EXPECT_EQ(store.layer(40), nullptr);
  store.set_layer_count(0);
  EXPECT_EQ(store.layer_count(), 1u);
  EXPECT_TRUE(all_pixels(store.back_buffer(), kOpaqueBlack));
  store.set_layer_count(6);
  EXPECT_EQ(store.layer_count(), 6u);

  CdibStore small(2, 2, 5);
  small.clear_layer(7);
  EXPECT_EQ(small.layer_count(), 5u);
}

// The store's canvases start unset where a colour is written over all of
// them: whatever fresh memory holds, they come out the same.
TEST(CdibStore, CanvasesAreTheSameWhateverFreshMemoryHolds) {
  // Covers every way the store makes a canvas: the initial three, a cleared work buffer, a
  // transparent canvas made by copying into new slot 3, and a shift of a picture that has a size
  // but no pixel bytes.
  const auto made = [] {
    CdibStore store(5, 3, 2);
    std::vector<Surface> out{store.back_buffer(), store.work_a(), store.work_b()};
    store.clear_layer(CdibStore::kWorkA);
    store.set_layer_count(4);
    EXPECT_TRUE(store.copy_rect(3, 0, 1, 1, std::nullopt, true));  // onto a new transparent canvas
    out.push_back(store.work_a());
    out.push_back(*store.layer(3));
    Surface no_pixels;
    no_pixels.width = 3;
    no_pixels.height = 2;
    out.push_back(shift_surface(no_pixels, 1, 0));
    return out;
  };
  const std::vector<Surface> zero = [&] {
    const overwrite_fill::ScopedPattern fill(0);
    return made();
  }();
  // Spot checks on the run with fill 0. The back buffer is opaque black. Slot 3 is transparent at
  // (0,0), where the copy at (1,1) does not reach. The shift of the pixel-less picture comes out
  // opaque black.
  EXPECT_EQ(zero[0].pixel(4, 2), kOpaqueBlack);
  EXPECT_EQ(zero[4].pixel(0, 0), 0u);
  EXPECT_EQ(zero[5].pixel(2, 1), kOpaqueBlack);
  // The runs with patterns 0xA5 and 0x5A must give exactly the pictures of the run with 0.
  for (const int pattern : {0xA5, 0x5A}) {
    const overwrite_fill::ScopedPattern fill(pattern);
    EXPECT_EQ(made(), zero) << "fill " << pattern;
  }
}

// A shift moves the picture within its own size and fills what it uncovers with opaque black. With
// (5,-3) on 10×8, output (x,y) takes source (x-5, y+3) where x ≥ 5 and y < 5.
TEST(ShiftSurface, MovesOverOpaqueBlack) {
  const Surface src = coordinate_surface(10, 8, 255);
  const Surface out = shift_surface(src, 5, -3);
  ASSERT_EQ(out.width, 10u);
  ASSERT_EQ(out.height, 8u);
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 10; ++x) {
      const bool inside = x >= 5 && y < 5;
      EXPECT_EQ(out.pixel(x, y), inside ? src.pixel(x - 5, y + 3) : kOpaqueBlack) << x << "," << y;
    }
  }
  struct Case {
    std::int32_t dx, dy;
  };
  // A shift by the full width or by the int32 extremes leaves no overlap, so the output is all
  // black.
  for (auto c : {Case{kMax, 0}, Case{kMin, 0}, Case{0, kMin}, Case{kMin, kMax}, Case{10, 0}}) {
    EXPECT_TRUE(all_pixels(shift_surface(src, c.dx, c.dy), kOpaqueBlack)) << c.dx << "," << c.dy;
  }
  // The result carries no origin: a zero shift of a picture placed at x 4 gives the same pixels
  // with origin_x 0. A zero-width picture keeps its height but has no pixel bytes.
  Surface placed = src;
  placed.origin_x = 4;
  const Surface same = shift_surface(placed, 0, 0);
  EXPECT_EQ(same.pixels, src.pixels);
  EXPECT_EQ(same.origin_x, 0);
  EXPECT_TRUE(shift_surface(Surface(0, 5), 1, 1).pixels.empty());
  EXPECT_EQ(shift_surface(Surface(0, 5), 1, 1).height, 5u);
}

// Blends each over pixel onto a copy of the under picture by the over pixel's alpha, using the
// floor table. The under picture's alpha, origin and size are kept, and pixels beyond the over
// picture stay as they were. Blue at alpha 128: floor(128·255/255) + floor(127·3/255) = 128 + 1 =
// 129.
TEST(CompositeWithTable, BlendsByAlphaAndKeepsTheUnderAlpha) {
  Surface under = solid_surface(2, 2, rgba(100, 255, 3, 50));
  under.origin_x = 3;
  Surface over(2, 1);
  over.set_pixel(0, 0, rgba(200, 0, 255, 128));
  over.set_pixel(1, 0, rgba(200, 0, 255, 255));
  const Surface out = composite_with_table(over, under);
  EXPECT_EQ(out.origin_x, 3);
  EXPECT_EQ(out.pixel(0, 0), rgba(149, 127, 129, 50));
  EXPECT_EQ(out.pixel(1, 0), rgba(200, 0, 255, 50));
  EXPECT_EQ(out.pixel(0, 1), rgba(100, 255, 3, 50));  // past the over picture's pixels
  EXPECT_EQ(out.pixel(1, 1), rgba(100, 255, 3, 50));
  // Laid on the picture itself: the same bytes, origin and size.
  composite_with_table_onto(over, under);
  EXPECT_EQ(under, out);
  // A larger picture over a smaller one stops at the smaller one's pixels.
  Surface small = solid_surface(1, 1, rgba(100, 255, 3, 50));
  composite_with_table_onto(over, small);
  EXPECT_EQ(small, composite_with_table(over, solid_surface(1, 1, rgba(100, 255, 3, 50))));
  EXPECT_EQ(small.pixel(0, 0), rgba(149, 127, 129, 50));
}

}  // namespace
}  // namespace quorel

namespace quorel {
namespace {

// The blends by alpha and opacity run in vector lanes; every channel must
// equal the table rule min(255, T[a][s] + T[255 - a][d]) for every a and s.
TEST(CompositeWithTable, MatchesTheTableRuleForEveryAlphaAndSource) {
  const std::uint8_t* t = mul_table();
  // Row a has alpha a, and column s has channels s, 255-s and s^0x5A, so every alpha meets every
  // channel value.
  Surface over(256, 256);
  for (std::uint32_t a = 0; a < 256; ++a) {
    for (std::uint32_t s = 0; s < 256; ++s) {
      over.set_pixel(s, a,
                     rgba(static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(255 - s),
                          static_cast<std::uint8_t>(s ^ 0x5A), static_cast<std::uint8_t>(a)));
    }
  }
  // Six under colours, all with alpha 33, cover both ends of each channel and the middle. Every
  // result must keep alpha 33.
  for (std::uint32_t d : {0u, 1u, 77u, 128u, 254u, 255u}) {
    const Surface under =
        solid_surface(256, 256,
                      rgba(static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(255 - d),
                           static_cast<std::uint8_t>(d / 2), 33));
    const Surface out = composite_with_table(over, under);
    for (std::uint32_t a = 0; a < 256; ++a) {
      for (std::uint32_t s = 0; s < 256; ++s) {
        const std::uint32_t src = over.pixel(s, a);
        const std::uint32_t dst = under.pixel(s, a);
        std::uint32_t want = 33u << 24;
        for (int c = 0; c < 3; ++c) {
          const std::uint32_t sc = (src >> (8 * c)) & 0xFF;
          const std::uint32_t dc = (dst >> (8 * c)) & 0xFF;
          want |= std::min(255u, std::uint32_t{t[a * 256 + sc]} + t[(255 - a) * 256 + dc])
                  << (8 * c);
        }
        ASSERT_EQ(out.pixel(s, a), want) << "a=" << a << " s=" << s << " d=" << d;
      }
    }
  }
}

// Covers every opacity k from 0 to 255 over two noise pictures. Each colour byte must equal
// min(255, T[k][s] + T[255-k][d]).
TEST(CdibStore, BlendConstMatchesTheTableRuleForEveryOpacity) {
  const std::uint8_t* t = mul_table();
  const Surface src = noise_surface(37, 3, -1, 5);
  const Surface dst = noise_surface(37, 3, -1, 6);
  for (std::uint32_t k = 0; k < 256; ++k) {
    CdibStore store(37, 3, 3);
    ASSERT_TRUE(store.set_layer(1, src));
    ASSERT_TRUE(store.set_layer(2, dst));
    ASSERT_TRUE(store.blend_rect_const(2, 1, 0, 0, std::nullopt, static_cast<std::uint8_t>(k)));
    for (std::size_t i = 0; i < dst.pixels.size(); ++i) {
      // Byte 3 of each four-byte pixel is alpha, which the blend leaves as the destination's.
      const std::uint32_t want = i % 4 == 3
                                     ? dst.pixels[i]
                                     : std::min(255u, std::uint32_t{t[k * 256 + src.pixels[i]]} +
                                                          t[(255 - k) * 256 + dst.pixels[i]]);
      ASSERT_EQ(store.layer(2)->pixels[i], want) << "k=" << k << " byte " << i;
    }
  }
}

}  // namespace
}  // namespace quorel

namespace quorel {
namespace {

// Cases run in order on one shared store, so each starts from what the previous one left. After
// each case only the revision of the picture it changed may move. Writing through non-const
// back_buffer() or layer_mut counts as a change even though no store method draws.
TEST(CdibStore, RevisionsMoveWithEveryChangeOfTheirPictureOnly) {
  CdibStore store(8, 8, 4);
  ASSERT_TRUE(store.set_layer(2, Surface(8, 8)));
  using Op = std::function<void(CdibStore&)>;
  struct Case {
    const char* name;
    Op op;
    std::int64_t changed;  // the picture whose revision moves
  };
  // Setting or clearing a numbered slot moves that slot's revision. halve on layer 0 moves only
  // layer 0's.
  const Case cases[] = {
      {"fill",
       [](CdibStore& s) {
         (void)s.fill_rect(2, Rect{0, 0, 2, 2}, 0xFF0000FFu, false);
       },
       2},
      {"copy", [](CdibStore& s) { (void)s.copy_rect(2, 0, 0, 0, std::nullopt, true); }, 2},
      {"to work buffer",
       [](CdibStore& s) { (void)s.copy_rect(CdibStore::kWorkA, 2, 0, 0, std::nullopt, true); },
       CdibStore::kWorkA},
      {"mutable layer", [](CdibStore& s) { s.layer_mut(2)->set_pixel(0, 0, 1); }, 2},
      {"mutable back buffer", [](CdibStore& s) { s.back_buffer().set_pixel(0, 0, 1); }, 0},
      {"set", [](CdibStore& s) { (void)s.set_layer(2, Surface(8, 8)); }, 2},
      {"clear", [](CdibStore& s) { s.clear_layer(2); }, 2},
      {"halve",
       [](CdibStore& s) {
         (void)s.halve_rect(0, Rect{0, 0, 8, 8});
       },
       0},
  };
  const std::int64_t watched[] = {0, 2, CdibStore::kWorkA, CdibStore::kWorkB};
  for (const Case& c : cases) {
    std::map<std::int64_t, std::uint64_t> before;
    for (const std::int64_t i : watched) before[i] = store.revision(i);
    c.op(store);
    for (const std::int64_t i : watched) {
      if (i == c.changed) {
        EXPECT_NE(store.revision(i), before[i]) << c.name << " " << i;
      } else {
        EXPECT_EQ(store.revision(i), before[i]) << c.name << " " << i;
      }
    }
  }
  // Reading changes nothing; a copy keeps its numbers until it changes, and
  // then gets one no other store has.
  const std::uint64_t zero = store.revision(0);
  (void)std::as_const(store).back_buffer();
  (void)store.layer(0);
  EXPECT_EQ(store.revision(0), zero);
  // A copy starts with the original's revisions, and its first change gives it a revision the
  // original store does not have.
  CdibStore copy = store;
  EXPECT_EQ(copy.revision(0), zero);
  copy.back_buffer().set_pixel(1, 1, 2);
  EXPECT_NE(copy.revision(0), zero);
  EXPECT_NE(copy.revision(0), store.revision(0));
  // Growing or shrinking the list counts as a change of every picture.
  store.set_layer_count(6);
  EXPECT_NE(store.revision(0), zero);
  // New slot 5 already reports a nonzero revision, while index 9, past the six-entry list, reports
  // 0.
  EXPECT_NE(store.revision(5), 0u);
  EXPECT_EQ(store.revision(9), 0u);
}

}  // namespace
}  // namespace quorel

namespace quorel {
namespace {

// holds_pixels tells whether a slot has pixel bytes. The back buffer has them from the start,
// while an empty numbered slot has none. A work buffer gets them only when it is replaced, drawn
// on or read.
TEST(CdibStore, WorkBuffersHoldNoPixelsUntilReadOrDrawnOn) {
  CdibStore store(6, 4, 3);
  EXPECT_FALSE(store.holds_pixels(CdibStore::kWorkA));
  EXPECT_FALSE(store.holds_pixels(CdibStore::kWorkB));
  EXPECT_TRUE(store.holds_pixels(0));
  EXPECT_FALSE(store.holds_pixels(1));
  // Replacing one whole never makes the canvas it replaces.
  ASSERT_TRUE(store.set_layer(CdibStore::kWorkA, solid_surface(2, 2, 7)));
  EXPECT_TRUE(store.holds_pixels(CdibStore::kWorkA));
  EXPECT_EQ(store.work_a(), solid_surface(2, 2, 7));
  // Drawing on one makes it first.
  ASSERT_TRUE(store.fill_rect(CdibStore::kWorkB, Rect{1, 1, 1, 1}, 0x11223344u, true));
  EXPECT_TRUE(store.holds_pixels(CdibStore::kWorkB));
  // The fill at (1,1) lands on a freshly made opaque-black buffer of the store's size.
  Surface want = solid_surface(6, 4, kOpaqueBlack);
  want.set_pixel(1, 1, 0x11223344u);
  EXPECT_EQ(store.work_b(), want);
  // Clearing drops the pixels again; reading (also through a copy) makes them.
  store.reset_work_buffers();
  EXPECT_FALSE(store.holds_pixels(CdibStore::kWorkA));
  EXPECT_FALSE(store.holds_pixels(CdibStore::kWorkB));
  // Reading through the copy makes the copy's buffer only, and the original still holds no pixels.
  const CdibStore copy = store;
  EXPECT_EQ(copy.work_b(), solid_surface(6, 4, kOpaqueBlack));
  EXPECT_FALSE(store.holds_pixels(CdibStore::kWorkB));
  // Non-const layer() on a work buffer counts as a read and makes the canvas.
  ASSERT_NE(store.layer(CdibStore::kWorkA), nullptr);
  EXPECT_TRUE(store.holds_pixels(CdibStore::kWorkA));
  EXPECT_EQ(*store.layer(CdibStore::kWorkA), solid_surface(6, 4, kOpaqueBlack));
}

// Reads a positive decimal count from the environment. If the variable is unset, zero, negative or
// has no leading digits (strtol gives 0), the fallback is used.
std::uint32_t env_count(const char* name, std::uint32_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr) return fallback;
  const long n = std::strtol(v, nullptr, 10);
  return n > 0 ? static_cast<std::uint32_t>(n) : fallback;
}

// Work buffers made on first use against work buffers made at once. Two
// stores take the same seeded random operations (every operation of the
// store, on the work buffers, layer 0 and a few slots); the eager one has its
// work buffers read after every step, so it never holds an unmade one. After
// every step a copy of the lazy store (read through, which makes its canvases)
// must hold the same pictures, and the same pictures must have moved their
// revisions. More: QUOREL_CDIB_DIFF_SEEDS=500 QUOREL_CDIB_DIFF_STEPS=400.
TEST(CdibStoreDifferential, WorkBuffersMadeOnFirstUseMatchBuffersMadeAtOnce) {
  const std::uint32_t seeds = env_count("QUOREL_CDIB_DIFF_SEEDS", 40);
  const std::uint32_t steps = env_count("QUOREL_CDIB_DIFF_STEPS", 60);
  // Indices cover both work buffers, the back buffer and numbered slots; 5 lies past the
  // three-entry list until a count step grows it.
  const std::int64_t indices[] = {CdibStore::kWorkA, CdibStore::kWorkB, 0, 1, 2, 3, 5};
  for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
    // Each seed starts its own 64-bit linear congruential generator, and next(n) takes the high
    // bits modulo n.
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull;
    const auto next = [&](std::uint32_t n) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<std::uint32_t>((state >> 33) % n);
    };
    const auto pick = [&] { return indices[next(std::size(indices))]; };
    // Rects start as far left as -3 and may have zero width or height, which reaches clipping and
    // empty cases.
    const auto small_rect = [&] {
      return Rect{static_cast<std::int32_t>(next(12)) - 3, static_cast<std::int32_t>(next(10)) - 3,
                  next(9), next(8)};
    };
    CdibStore lazy(7, 5, 3);
    CdibStore eager(7, 5, 3);
    // Reading both work buffers makes their pixels, so the eager store never holds an unmade one.
    const auto make_eager = [&] {
      (void)eager.work_a();
      (void)eager.work_b();
    };
    make_eager();
    std::map<std::int64_t, std::uint64_t> lazy_rev, eager_rev;
    for (std::uint32_t step = 0; step < steps; ++step) {
      const std::uint32_t kind = next(11);
      const std::int64_t dst = pick();
      const std::int64_t src = pick();
      const Rect r = small_rect();
      // A third of the two-layer operations get no area, meaning the whole source.
      const std::optional<Rect> area =
          next(3) == 0 ? std::nullopt : std::optional<Rect>(small_rect());
      const auto x = static_cast<std::int32_t>(next(9)) - 2;
      const auto y = static_cast<std::int32_t>(next(7)) - 2;
      // This single draw (0..0xFFFFFFFE) also serves as key, opacity and alpha byte, and its low
      // bit picks the fill's alpha flag.
      const std::uint32_t colour = next(0xFFFFFFFFu);
      const Surface picture = noise_surface(1 + next(9), 1 + next(7), -1, seed * 1000 + step);
      const std::size_t count = 1 + next(6);
      std::string what;
      // The copy case draws its alpha flag inside apply, so both stores must run apply from the
      // same generator state.
      const auto apply = [&](CdibStore& s) -> bool {
        switch (kind) {
          case 0:
            what = "copy";
            return static_cast<bool>(s.copy_rect(dst, src, x, y, area, next(2) == 0));
          case 1:
            what = "keyed";
            return static_cast<bool>(s.copy_rect_keyed(dst, src, x, y, area, colour));
          case 2:
            what = "blend const";
            return static_cast<bool>(
                s.blend_rect_const(dst, src, x, y, area, static_cast<std::uint8_t>(colour)));
          case 3:
            what = "blend alpha";
            return static_cast<bool>(s.blend_rect_alpha(dst, src, x, y, area));
          case 4:
            what = "fill";
            return static_cast<bool>(s.fill_rect(dst, r, colour, (colour & 1) != 0));
          case 5:
            what = "alpha";
            return static_cast<bool>(s.set_alpha_rect(dst, r, static_cast<std::uint8_t>(colour)));
          case 6:
            what = "halve";
            return static_cast<bool>(s.halve_rect(dst, r));
          case 7:
            what = "set";
            return static_cast<bool>(s.set_layer(dst, picture));
          case 8:
            what = "clear";
            s.clear_layer(dst);
            return true;
          case 9:
            what = "reset";
            s.reset_work_buffers();
            return true;
          default:
            what = "count";
            s.set_layer_count(count);
            return true;
        }
      };
      const std::uint64_t saved = state;
      const bool lazy_ok = apply(lazy);
      state = saved;  // the same draws again for the second store
      const bool eager_ok = apply(eager);
      // Reading the eager store's work buffers again after every step keeps it fully made,
      // whatever the step reset.
      make_eager();
      const std::string where =
          format("seed {} step {} {} dst {} src {}", seed, step, what, dst, src);
      ASSERT_EQ(lazy_ok, eager_ok) << where;
      ASSERT_EQ(lazy.layer_count(), eager.layer_count()) << where;
      // The lazy store is compared through a copy, because reading the copy makes its work buffers
      // without touching the lazy store. The lazy store's unmade buffers and revisions carry on
      // into the next step unchanged.
      const CdibStore seen = lazy;
      for (std::int64_t i = -3; i < static_cast<std::int64_t>(lazy.layer_count()); ++i) {
        if (i == -1) continue;
        const Surface* a = seen.layer(i);
        const Surface* b = eager.layer(i);
        ASSERT_EQ(a == nullptr, b == nullptr) << where << " layer " << i;
        if (a) {
          ASSERT_EQ(*a, *b) << where << " layer " << i;
        }
        // The maps start empty, so on a first visit an index counts as moved if its revision is
        // nonzero, and both stores must agree on that too.
        const bool lazy_moved = lazy_rev[i] != lazy.revision(i);
        const bool eager_moved = eager_rev[i] != eager.revision(i);
        ASSERT_EQ(lazy_moved, eager_moved) << where << " revision of " << i;
        lazy_rev[i] = lazy.revision(i);
        eager_rev[i] = eager.revision(i);
      }
    }
  }
}

}  // namespace
}  // namespace quorel
