/*
 * Builds display text for an error: a fixed phrase for its kind followed by the detail.
 */
#include "render/render_error.h"

namespace quorel {

std::string RenderError::message() const {
  switch (kind) {
    case Kind::Io:
      return "I/O error: " + detail;
    case Kind::Format:
      return "format error: " + detail;
    case Kind::InvalidSurface:
      return "invalid surface dimensions or buffer size: " + detail;
    case Kind::FontLoad:
      return "font load error: " + detail;
    case Kind::PngEncode:
      return "PNG encode error: " + detail;
    case Kind::Render:
      return "render error: " + detail;
  }
  // Reached only for a kind value outside the listed enumerators.
  return "render error: " + detail;
}

}  // namespace quorel
