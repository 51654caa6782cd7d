// The body of a .x file: the token stream after the 16-byte header, for
// compressed files inflated block by block with each block's back-references
// reaching into everything decoded before it.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "common/byte_reader.h"
#include "encoding/whatwg.h"
#include "formats/xmesh.h"

namespace quorel {
namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kBzipHeaderSize = 20;
constexpr std::size_t kMaxBlockOutput = 32768;
constexpr std::size_t kWindow = 32768;

FormatError deflate_error(const char* status) {
  return FormatError::invalid_format(std::string("MSZIP deflate error: ") + status);
}

// One raw inflater, re-initialised for every block.
class Inflater {
 public:
  Inflater() { ok_ = inflateInit2(&z_, -15) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&z_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Inflates `in` into out[from, from + room) with out[0, from) as history.
  // Gives the number of bytes written, or the name of the failing status.
  Result<std::size_t, const char*> block(ByteView in, Bytes& out, std::size_t from,
                                         std::size_t room) {
    if (!ok_ || inflateReset(&z_) != Z_OK) return Err("bad parameter");
    const std::size_t history = std::min(from, kWindow);
    if (history > 0 && inflateSetDictionary(&z_, out.data() + from - history,
                                            static_cast<uInt>(history)) != Z_OK) {
      return Err("bad parameter");
    }
    z_.next_in = const_cast<Bytef*>(in.data());
    z_.avail_in = static_cast<uInt>(in.size());
    z_.next_out = out.data() + from;
    z_.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&z_, Z_SYNC_FLUSH);
    const std::size_t written = room - z_.avail_out;
    switch (rc) {
      case Z_STREAM_END:
        return written;
      case Z_OK:
      case Z_BUF_ERROR:
        // Stopped with input left over: the output space ran out. Stopped with
        // all input used: the stream wants more input, which is accepted.
        if (z_.avail_out == 0 && (z_.avail_in > 0 || rc == Z_OK)) {
          return Err("output space exhausted");
        }
        if (rc == Z_BUF_ERROR && z_.avail_in > 0) return Err("no progress possible");
        return written;
      case Z_DATA_ERROR:
        return Err("failed");
      case Z_STREAM_ERROR:
        return Err("bad parameter");
      default:
        return Err("failed");
    }
  }

 private:
  z_stream z_{};
  bool ok_ = false;
};

Result<Bytes, FormatError> inflate_blocks(ByteView bytes) {
  Bytes out;
  out.reserve(std::min<std::size_t>(read_u32le(bytes, 16), kXMaxReservedBody));
  Inflater inflater;
  std::size_t p = kBzipHeaderSize;
  while (p + 4 <= bytes.size()) {
    const std::size_t declared = std::min<std::size_t>(read_u16le(bytes, p), kMaxBlockOutput);
    const std::size_t packed = read_u16le(bytes, p + 2);
    // A block cut short ends the body quietly.
    if (packed < 2 || p + 4 + packed > bytes.size()) break;
    if (bytes[p + 4] != 'C' || bytes[p + 5] != 'K') {
      return Err(FormatError::invalid_format("invalid MSZIP 'CK' block marker"));
    }
    const std::size_t from = out.size();
    // One byte beyond the declared size tells a stream that produces more
    // than it declared from one that fills its block exactly.
    out.resize(from + declared + 1);
    auto written = inflater.block(bytes.subspan(p + 6, packed - 2), out, from, declared + 1);
    if (!written) return Err(deflate_error(written.error()));
    if (*written > declared) return Err(deflate_error("output space exhausted"));
    out.resize(from + *written);
    p += 4 + packed;
  }
  return out;
}

}  // namespace

Result<Bytes, FormatError> read_x_body(ByteView bytes) {
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), "xof ", 4) != 0) {
    return Err(FormatError::invalid_format("missing 'xof ' DirectX .x header"));
  }
  const ByteView format = bytes.subspan(8, 4);
  if (std::memcmp(format.data(), "bin ", 4) == 0) {
    return Bytes(bytes.begin() + kHeaderSize, bytes.end());
  }
  if (std::memcmp(format.data(), "bzip", 4) == 0) {
    if (bytes.size() < kBzipHeaderSize)
      return Err(FormatError::invalid_format("truncated xof bzip header"));
    return inflate_blocks(bytes);
  }
  return Err(FormatError::invalid_format("unsupported DirectX .x format " +
                                         whatwg_decode(Codec::Utf8, format).text));
}

}  // namespace quorel
