// The error of all drawing: surfaces, layers, fonts and the PNG encoder.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace quorel {

// `detail` is the {} of the fixed text.
struct RenderError {
  enum class Kind : std::uint8_t { Io, Format, InvalidSurface, FontLoad, PngEncode, Render };
  Kind kind = Kind::Render;
  std::string detail;

  std::string message() const;

  static RenderError io(std::string d) { return {Kind::Io, std::move(d)}; }
  // `d` is the display text of the format reader's error.
  static RenderError format(std::string d) { return {Kind::Format, std::move(d)}; }
  static RenderError invalid_surface(std::string d) { return {Kind::InvalidSurface, std::move(d)}; }
  static RenderError font_load(std::string d) { return {Kind::FontLoad, std::move(d)}; }
  static RenderError png_encode(std::string d) { return {Kind::PngEncode, std::move(d)}; }
  static RenderError render(std::string d) { return {Kind::Render, std::move(d)}; }
  bool operator==(const RenderError&) const = default;
};

}  // namespace quorel
