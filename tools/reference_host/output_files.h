// The files the reference host writes: RGBA frames as PNG, 16-bit stereo
// audio as WAV, and texts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorel_host {

// An 8-bit RGBA PNG of `width` x `height` pixels, rows without gaps.
std::vector<std::uint8_t> encode_png(const std::uint8_t* rgba, std::uint32_t width,
                                     std::uint32_t height);
// A 16-bit PCM WAV of interleaved stereo samples.
std::vector<std::uint8_t> encode_wav_stereo16(const std::vector<std::int16_t>& samples,
                                              std::uint32_t rate);

// Creates or replaces the file; false when it cannot be written.
bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
bool write_file(const std::filesystem::path& path, std::string_view text);

}  // namespace quorel_host
