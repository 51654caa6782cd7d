// Shared helpers of the reference host's tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace quorel_host::testing {

// Reads the whole file as raw bytes in binary mode. If the file cannot be opened, the stream
// starts at end and the result is empty.
inline std::vector<std::uint8_t> read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes starting at `at` as a little-endian unsigned value. The caller must leave four
// bytes from `at`, because operator[] checks no bounds.
inline std::uint32_t le32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
}

}  // namespace quorel_host::testing
