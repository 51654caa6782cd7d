// Loop points the sound files carry: the first loop of a WAV "smpl" chunk, and
// the LOOPSTART / LOOPLENGTH / LOOPEND Vorbis comments. Both readers scan the
// raw bytes once; malformed metadata gives no loop points, never an error.
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "audio/decode.h"
#include "common/ascii.h"
#include "common/byte_reader.h"
#include "encoding/unicode.h"

namespace quorel {
namespace {

// An unsigned decimal with an optional leading '+' that fits in 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view s) {
  // A single leading '+' is dropped before from_chars, which would not accept it; "+42" gives 42,
  // while "+", "" and "-5" give none.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Overflow past 64 bits and any trailing text both give none, so "12ab" is rejected rather than
  // read as 12.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<LoopPoints> wav_loop_points(ByteView bytes) {
  const std::uint64_t size = bytes.size();
  // Twenty bytes are the 12-byte RIFF header plus one 8-byte chunk header, the least that can hold
  // a chunk to inspect.
  if (size < 20 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  // Each chunk after the RIFF header has a 4-byte id and a 4-byte little-endian length; the walk
  // stops once fewer than 8 bytes remain for a header.
  for (std::uint64_t pos = 12; pos + 8 <= size;) {
    const std::uint64_t len = read_u32le(bytes, pos + 4);
    const std::uint64_t start = pos + 8;
    if (std::memcmp(bytes.data() + pos, "smpl", 4) == 0) {
      // A declared length past the file end is cut to what the bytes hold. The body needs 60
      // bytes: the loop count sits at 28, and the first loop's start and last frame sit at 44 and
      // 48.
      const std::uint64_t avail = std::min(len, size - start);
      if (avail < 60 || read_u32le(bytes, start + 28) == 0) return std::nullopt;
      const std::uint64_t loop_start = read_u32le(bytes, start + 44);
      const std::uint64_t loop_last = read_u32le(bytes, start + 48);
      // The stored last frame is inclusive, so one is added: start 100 and last 199 give the loop
      // [100, 200). A last frame before the start leaves the loop open to the sound's end.
      if (loop_last >= loop_start) return LoopPoints{loop_start, loop_last + 1};
      return LoopPoints{loop_start, std::nullopt};
    }
    // Bodies are padded to an even length, so a 7-byte body moves pos on by 16 (8 + 7 + 1). A
    // length too large moves pos past size and ends the walk.
    pos = start + len + (len & 1);
  }
  return std::nullopt;
}

std::optional<LoopPoints> ogg_loop_points(ByteView bytes) {
  // A packet-type byte of 3 followed by "vorbis"; the vendor length and the comment fields start
  // right after it.
  static constexpr std::uint8_t kMarker[7] = {0x03, 'v', 'o', 'r', 'b', 'i', 's'};
  const std::uint64_t size = bytes.size();
  std::uint64_t pos = size;
  // memchr jumps to the next candidate first byte; a candidate that is not the full marker is
  // passed by one byte through ++i.
  for (std::uint64_t i = 0; i + sizeof kMarker <= size; ++i) {
    const void* hit = std::memchr(bytes.data() + i, kMarker[0], size - i);
    if (hit == nullptr) break;
    i = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - bytes.data());
    if (i + sizeof kMarker <= size && std::memcmp(bytes.data() + i, kMarker, sizeof kMarker) == 0) {
      pos = i + sizeof kMarker;
      break;
    }
  }
  // pos still equal to size means no marker was found.
  if (pos == size || pos + 4 > size) return std::nullopt;
  const std::uint64_t vendor_len = read_u32le(bytes, pos);
  pos += 4;
  // Compared against the remaining count rather than as pos + vendor_len, so a huge length cannot
  // wrap.
  if (vendor_len > size - pos) return std::nullopt;
  pos += vendor_len;
  if (pos + 4 > size) return std::nullopt;
  const std::uint64_t count = read_u32le(bytes, pos);
  pos += 4;
  if (count == 0) return std::nullopt;

  std::optional<std::uint64_t> loop_start, loop_length, loop_end;
  // The declared count is trusted only as far as the bytes go: a length that runs past the end
  // stops the scan and keeps the values found so far.
  for (std::uint64_t n = 0; n < count; ++n) {
    if (pos + 4 > size) break;
    const std::uint64_t len = read_u32le(bytes, pos);
    pos += 4;
    if (len > size - pos) break;
    const std::string_view comment(reinterpret_cast<const char*>(bytes.data() + pos), len);
    pos += len;
    // Comments that are not UTF-8, lack '=', or carry a non-numeric value are skipped. Keys are
    // trimmed and upper-cased, so "loopstart = 10" counts, and a later duplicate replaces an
    // earlier one.
    if (!is_valid_utf8(comment)) continue;
    const std::size_t eq = comment.find('=');
    if (eq == std::string_view::npos) continue;
    const auto value = parse_unsigned(trim_white_space(comment.substr(eq + 1)));
    if (!value) continue;
    const std::string key = ascii_upper(trim_white_space(comment.substr(0, eq)));
    if (key == "LOOPSTART")
      loop_start = value;
    else if (key == "LOOPLENGTH")
      loop_length = value;
    else if (key == "LOOPEND")
      loop_end = value;
  }
  if (!loop_start) return std::nullopt;
  // LOOPEND wins over LOOPLENGTH and is taken as the exclusive end as it stands, without comparing
  // it with the start.
  if (loop_end) return LoopPoints{*loop_start, *loop_end};
  // Start 1000 with length 500 gives end 1500, and a sum beyond 64 bits is held at UINT64_MAX; a
  // zero length leaves the loop open.
  if (loop_length && *loop_length != 0) {
    const std::uint64_t end =
        *loop_length > UINT64_MAX - *loop_start ? UINT64_MAX : *loop_start + *loop_length;
    return LoopPoints{*loop_start, end};
  }
  return LoopPoints{*loop_start, std::nullopt};
}

}  // namespace quorel
