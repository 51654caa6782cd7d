// Row kernels of the drawing loops: one blend mode over a run of pixels with
// the mode chosen once per row, and fast forms of "over" for the groups of
// pixels a composed frame is mostly made of (clear or solid sources, opaque
// destinations).
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/surface.h"

namespace quorel::pixel {

// d[i] = blend_pixel(d[i], s[i], mode) for n pixels; d and s do not overlap.
void blend_row(BlendMode mode, std::uint8_t* d, const std::uint8_t* s, std::size_t n);

// d[i] = blend_pixel(d[i], colour, mode) for n pixels.
void fill_row(BlendMode mode, std::uint8_t* d, std::uint32_t colour, std::size_t n);

// d[i] = blend_pixel(s[i], colour, Normal) for n pixels, its alpha byte 255
// when `opaque`: a copy, fill_row() and forced alpha in one pass. d and s are
// the same row or do not overlap.
void fill_row_from(std::uint8_t* d, const std::uint8_t* s, std::uint32_t colour, std::size_t n,
                   bool opaque);

// The layer store's blend by source alpha a: R, G, B become
// a*s/255 + (255-a)*d/255, each product rounded down (the mul_table rule);
// the destination alpha is kept. d and s do not overlap.
void blend_alpha_row(std::uint8_t* d, const std::uint8_t* s, std::size_t n);

// The same with one opacity k for every pixel.
void blend_const_row(std::uint8_t* d, const std::uint8_t* s, std::size_t n, std::uint8_t k);

}  // namespace quorel::pixel
