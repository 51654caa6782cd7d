/*
 * Writes the host's output files, with zlib for deflate and CRC. A PNG encoder deflates unfiltered
 * RGBA rows into one IDAT chunk, a streaming WAV writer takes 16-bit stereo PCM, and whole-file
 * writers take bytes and text. WavWriter writes a placeholder header on construction and appends
 * samples as they come. It rewrites the header with the real sizes when finished or destroyed.
 */
#include "output_files.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace quorel_host {

namespace {

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Returns the position after the stored bytes so that fields can be chained.
std::uint8_t* store_le(std::uint8_t* at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) *at++ = static_cast<std::uint8_t>(v >> (8 * i));
  return at;
}

constexpr std::size_t kWavHeaderBytes = 44;

// Here samples counts 16-bit values over both channels: one second at 44100 Hz is 88200 samples.
// That gives 176400 data bytes, a RIFF size of 176436 and a byte rate of 176400.
std::array<std::uint8_t, kWavHeaderBytes> wav_header(std::uint32_t rate, std::uint64_t samples) {
  // The sizes wrap past 4 GiB of data as the format's 32-bit fields do.
  const auto data_bytes = static_cast<std::uint32_t>(samples * 2);
  std::array<std::uint8_t, kWavHeaderBytes> h{'R', 'I', 'F', 'F'};
  std::uint8_t* at = store_le(h.data() + 4, 36 + data_bytes, 4);
  for (const char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) {
    *at++ = static_cast<std::uint8_t>(c);
  }
  at = store_le(at, 16, 4);
  at = store_le(at, 1, 2);  // PCM
  at = store_le(at, 2, 2);  // stereo
  at = store_le(at, rate, 4);
  at = store_le(at, rate * 4, 4);
  at = store_le(at, 4, 2);
  at = store_le(at, 16, 2);
  for (const char c : {'d', 'a', 't', 'a'}) {
    *at++ = static_cast<std::uint8_t>(c);
  }
  store_le(at, data_bytes, 4);
  return h;
}

void write_bytes(std::ofstream& out, const std::uint8_t* bytes, std::size_t size) {
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type,
               const std::vector<std::uint8_t>& data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the type and data but not the length, as PNG requires.
  const uLong crc = crc32(0L, out.data() + type_at, static_cast<uInt>(4 + data.size()));
  put_be32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> encode_png(const std::uint8_t* rgba, std::uint32_t width,
                                     std::uint32_t height) {
  // Every row with filter 0 (none), then deflated whole.
  const std::size_t row = std::size_t{width} * 4;
  std::vector<std::uint8_t> raw;
  raw.reserve((row + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgba + y * row, rgba + (y + 1) * row);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packed_size);
  // A compression failure answers an empty vector, which callers must treat as failure.
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 6) !=
      Z_OK) {
    return {};
  }
  packed.resize(packed_size);

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put_be32(header, width);
  put_be32(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  return png;
}

WavWriter::WavWriter(const std::filesystem::path& path, std::uint32_t rate)
    : out_(path, std::ios::binary | std::ios::trunc), rate_(rate) {
  // Writes a header for zero samples so the data starts at byte 44; finish rewrites it with the
  // counts.
  const auto header = wav_header(rate_, 0);
  write_bytes(out_, header.data(), header.size());
}

// Finishing here gives the file correct sizes even when finish was never called.
WavWriter::~WavWriter() { finish(); }

void WavWriter::append(const std::int16_t* samples, std::size_t count) {
  if (finished_) return;
  // Little-endian whatever the machine, through a fixed buffer.
  std::array<std::uint8_t, 4096> bytes;
  while (count > 0) {
    // At most 2048 samples per pass, the 4096-byte buffer's capacity.
    const std::size_t n = std::min(count, bytes.size() / 2);
    for (std::size_t i = 0; i < n; ++i) {
      store_le(&bytes[2 * i], static_cast<std::uint16_t>(samples[i]), 2);
    }
    write_bytes(out_, bytes.data(), 2 * n);
    samples += n;
    count -= n;
    samples_ += n;
  }
}

bool WavWriter::finish() {
  // Only the first call rewrites the header; later calls, and appends after it, change nothing.
  if (finished_) return ok_;
  finished_ = true;
  const auto header = wav_header(rate_, samples_);
  out_.seekp(0);
  write_bytes(out_, header.data(), header.size());
  out_.close();
  // A failed earlier write leaves the stream's fail flag set, so this also reports failed appends.
  ok_ = !out_.fail();
  return ok_;
}

bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  write_bytes(out, bytes.data(), bytes.size());
  return static_cast<bool>(out);
}

bool write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

}  // namespace quorel_host
