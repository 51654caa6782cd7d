// The kernel of glyph drawing: one colour through an 8-bit coverage mask onto
// straight-alpha RGBA8 pixels, source-over with rounding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorel {

// A block of `rows` x `cols` pixels starting at `dst` (rows `dst_stride`
// bytes apart) under the coverage bytes at `coverage` (rows `coverage_stride`
// bytes apart), drawn in `colour` (R in the low byte).
//
// With a = round(coverage x alpha / 255), a pixel is kept when a is 0;
// otherwise it becomes
//   out_alpha = a + round((255 - a) x da / 255)
//   channel   = (255 a x sc + (255 - a) da x dc + out_alpha x 255 / 2)
//               / (out_alpha x 255), at most 255,
// every division rounding down.
void blend_coverage_block(std::uint8_t* dst, std::size_t dst_stride, const std::uint8_t* coverage,
                          std::size_t coverage_stride, std::size_t cols, std::size_t rows,
                          std::uint32_t colour);

// The kernels behind blend_coverage_block(), one pixel, four or eight at a
// time, each giving the same bytes; the widest one the processor has is the
// one used. For the tests that hold them to one another.
namespace coverage_kernels {
enum class Width { Pixel, Four, Eight };
bool available(Width width);
void blend_block(Width width, std::uint8_t* dst, std::size_t dst_stride,
                 const std::uint8_t* coverage, std::size_t coverage_stride, std::size_t cols,
                 std::size_t rows, std::uint32_t colour);
}  // namespace coverage_kernels

}  // namespace quorel
