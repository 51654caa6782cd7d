// The audio component's error type: decoding failures with their fixed texts.
#pragma once

#include <cstdint>
#include <string>

namespace quorel {

struct AudioError {
  enum class Kind : std::uint8_t {
    Io,
    UnsupportedSampleRate,
    InvalidChannelCount,
    UnsupportedFormat,
    Decode,
    TrackNotFound,
  };
  Kind kind;
  std::string detail;  // the {} of the fixed text (numbers in decimal)

  std::string message() const;

  static AudioError io(std::string d) { return {Kind::Io, std::move(d)}; }
  static AudioError unsupported_sample_rate(std::uint32_t rate) {
    return {Kind::UnsupportedSampleRate, std::to_string(rate)};
  }
  static AudioError invalid_channel_count(std::uint16_t count) {
    return {Kind::InvalidChannelCount, std::to_string(count)};
  }
  static AudioError unsupported_format(std::string d) {
    return {Kind::UnsupportedFormat, std::move(d)};
  }
  static AudioError decode(std::string d) { return {Kind::Decode, std::move(d)}; }
  static AudioError track_not_found(std::uint64_t track) {
    return {Kind::TrackNotFound, std::to_string(track)};
  }
  bool operator==(const AudioError&) const = default;
};

}  // namespace quorel
