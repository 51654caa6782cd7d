// The files the reference host writes: RGBA frames as PNG, 16-bit stereo
// audio as WAV, and texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace quorel_host {

// An 8-bit RGBA PNG of `width` x `height` pixels, rows without gaps.
std::vector<std::uint8_t> encode_png(const std::uint8_t* rgba, std::uint32_t width,
                                     std::uint32_t height);

// A 16-bit PCM WAV of interleaved stereo samples, written to its file as the
// samples arrive: the header goes out first with empty sizes and gets the real
// ones at finish, so what the writer holds does not grow with the sound.
class WavWriter {
 public:
  // Creates or replaces the file.
  WavWriter(const std::filesystem::path& path, std::uint32_t rate);
  ~WavWriter();  // finishes
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // `count` interleaved samples, left then right. Ignored once finished.
  void append(const std::int16_t* samples, std::size_t count);
  // Writes the sizes into the header and closes the file; false when the
  // file could not be written. Later calls answer the same.
  bool finish();
  std::uint64_t samples_written() const { return samples_; }

 private:
  std::ofstream out_;
  std::uint32_t rate_;
  std::uint64_t samples_ = 0;
  bool finished_ = false;
  bool ok_ = false;
};

// Creates or replaces the file; false when it cannot be written.
bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
bool write_file(const std::filesystem::path& path, std::string_view text);

}  // namespace quorel_host
