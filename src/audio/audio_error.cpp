/*
 * Turns an error into text by putting its detail into the fixed wording of its kind.
 */
#include "audio/audio_error.h"

#include "common/format.h"

namespace quorel {

std::string AudioError::message() const {
  switch (kind) {
    case Kind::Io:
      return format("I/O error: {}", detail);
    case Kind::UnsupportedSampleRate:
      return format("unsupported sample rate: {}", detail);
    case Kind::InvalidChannelCount:
      return format("invalid channel count: {}", detail);
    case Kind::UnsupportedFormat:
      return format("unsupported audio format: {}", detail);
    case Kind::Decode:
      return format("audio decode error: {}", detail);
    case Kind::TrackNotFound:
      return format("audio track not found: {}", detail);
  }
  // Reached only for a kind value outside the listed enumerators, such as one cast from a number;
  // the bare detail is returned then.
  return detail;
}

}  // namespace quorel
