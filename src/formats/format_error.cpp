/*
 * Builds the readable text of a FormatError: each kind puts its own fixed prefix or frame around
 * detail, the AKB+ kinds quoting the base name or bracketing the depth limit.
 */
#include "formats/format_error.h"

namespace quorel {

std::string FormatError::message() const {
  switch (kind) {
    case Kind::Archive:
      return "archive/LZSS error: " + detail;
    case Kind::Io:
      return "I/O error: " + detail;
    case Kind::InvalidFormat:
      return "invalid format: " + detail;
    case Kind::UnsupportedVariant:
      return "unsupported format variant: " + detail;
    case Kind::ImageDecode:
      return "standard image decode error: " + detail;
    case Kind::MissingAkbBase:
      return "missing AKB+ base image '" + detail + "'";
    case Kind::AkbRecursion:
      return "AKB+ base image recursion depth exceeded (" + detail + ")";
  }
  // Reached only when kind holds a value outside the named cases.
  return "invalid format: " + detail;
}

}  // namespace quorel
