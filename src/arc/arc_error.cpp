/*
 * Renders an archive error as a prefix chosen by its kind plus the detail, and wraps a platform
 * error number as an Io error.
 */
#include "arc/arc_error.h"

#include <cstring>

namespace quorel {

std::string ArchiveError::message() const {
  switch (kind) {
    case Kind::Io:
      return "I/O error: " + detail;
    case Kind::InvalidFormat:
      return "invalid archive format: " + detail;
    case Kind::Lzss:
      return "LZSS decompression error: " + detail;
    case Kind::NotFound:
      return "entry not found: " + detail;
    case Kind::InvalidIni:
      return "invalid INI configuration: " + detail;
  }
  // Any other kind value gives the bare detail.
  return detail;
}

ArchiveError ArchiveError::from_errno(int errnum) {
  return io(std::string(std::strerror(errnum)) + " (os error " + std::to_string(errnum) + ")");
}

}  // namespace quorel
