// The kernel of glyph drawing: one colour through an 8-bit coverage mask onto
// straight-alpha RGBA8 pixels, source-over with rounding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

// A coverage mask cut into runs of four pixels on columns 0, 4, 8, ... of
// each row ("quads"), keeping only the quads with some coverage, paired for
// the eight-pixel kernel: side by side where two follow each other in a
// row, otherwise any two. Glyph masks are mostly blank and seldom a multiple
// of eight wide, so whole rows of eight leave most lanes idle. Made once per
// cached glyph.
struct CoverageQuads {
  struct Pair {
    std::uint64_t coverage = 0;  // the first quad's four bytes low, the second's high
    std::uint16_t row[2] = {};
    std::uint16_t col[2] = {};  // each quad's first column
  };
  std::uint32_t columns = 0;  // the mask's width rounded up to four; 0: no quads
  std::uint32_t rows = 0;
  // pairs[0, side_by_side) have their second quad right after the first. A
  // quad left alone is paired with itself at zero coverage.
  std::size_t side_by_side = 0;
  std::vector<Pair> pairs;
};

// The quads of a `width` x `height` mask (rows `width` bytes apart); none
// (columns 0) for an empty mask, one shorter than that, or one too large
// for 16-bit positions.
CoverageQuads make_coverage_quads(std::span<const std::uint8_t> coverage, std::uint32_t width,
                                  std::uint32_t height);

// blend_coverage_block() of the whole mask the quads were made from, its
// top-left pixel at `dst`. Every pixel of the quads' columns x rows box must
// be drawable: those past the mask's width are read and written back as
// they were.
void blend_coverage_quads(std::uint8_t* dst, std::size_t dst_stride, const CoverageQuads& quads,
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
void blend_quads(Width width, std::uint8_t* dst, std::size_t dst_stride, const CoverageQuads& quads,
                 std::uint32_t colour);
}  // namespace coverage_kernels

}  // namespace quorel
