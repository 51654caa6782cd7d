// Shared helpers of the audio tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/decode.h"

namespace quorel::testing_audio {

// A file that cannot be opened yields an empty vector, since the stream starts in a failed state.
inline std::vector<std::uint8_t> read_data_file(const std::string& name) {
  std::ifstream in(std::string(QUOREL_TEST_DATA) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The view borrows the caller's storage and is valid only while that storage lives unchanged.
inline ByteView bytes_of(const std::vector<std::uint8_t>& v) {
  return ByteView(v.data(), v.size());
}

inline ByteView bytes_of(const std::string& s) {
  return ByteView(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

}  // namespace quorel::testing_audio
