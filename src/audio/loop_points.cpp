// Loop points the sound files carry: the first loop of a WAV "smpl" chunk, and
// the LOOPSTART / LOOPLENGTH / LOOPEND Vorbis comments. Malformed metadata
// gives no loop points, never an error.
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "audio/codec_readers.h"
#include "audio/decode.h"
#include "common/ascii.h"
#include "common/byte_reader.h"
#include "encoding/unicode.h"

namespace quorel {
namespace {

// An unsigned decimal with an optional leading '+' that fits in 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// LOOPSTART / LOOPLENGTH / LOOPEND gathered from Vorbis comments; a later
// comment with the same key replaces the earlier value.
class LoopTags {
 public:
  void take(std::string_view comment) {
    if (!is_valid_utf8(comment)) return;
    const std::size_t eq = comment.find('=');
    if (eq == std::string_view::npos) return;
    const auto value = parse_unsigned(trim_white_space(comment.substr(eq + 1)));
    if (!value) return;
    const std::string key = ascii_upper(trim_white_space(comment.substr(0, eq)));
    if (key == "LOOPSTART")
      start_ = value;
    else if (key == "LOOPLENGTH")
      length_ = value;
    else if (key == "LOOPEND")
      end_ = value;
  }

  std::optional<LoopPoints> loop_points() const {
    if (!start_) return std::nullopt;
    if (end_) return LoopPoints{*start_, *end_};
    if (length_ && *length_ != 0) {
      const std::uint64_t end =
          *length_ > UINT64_MAX - *start_ ? UINT64_MAX : *start_ + *length_;
      return LoopPoints{*start_, end};
    }
    return LoopPoints{*start_, std::nullopt};
  }

 private:
  std::optional<std::uint64_t> start_, length_, end_;
};

}  // namespace

std::optional<LoopPoints> wav_loop_points(ByteView bytes) {
  const std::uint64_t size = bytes.size();
  if (size < 20 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  for (std::uint64_t pos = 12; pos + 8 <= size;) {
    const std::uint64_t len = read_u32le(bytes, pos + 4);
    const std::uint64_t start = pos + 8;
    if (std::memcmp(bytes.data() + pos, "smpl", 4) == 0) {
      const std::uint64_t avail = std::min(len, size - start);
      if (avail < 60 || read_u32le(bytes, start + 28) == 0) return std::nullopt;
      const std::uint64_t loop_start = read_u32le(bytes, start + 44);
      const std::uint64_t loop_last = read_u32le(bytes, start + 48);
      if (loop_last >= loop_start) return LoopPoints{loop_start, loop_last + 1};
      return LoopPoints{loop_start, std::nullopt};
    }
    pos = start + len + (len & 1);
  }
  return std::nullopt;
}

std::optional<LoopPoints> ogg_loop_points(ByteView bytes) {
  // The comment packet may span Ogg pages (a long tag such as cover art), and
  // then only the reassembled packet holds the comments as written.
  if (const auto comments = audio_detail::vorbis_comments(bytes)) {
    LoopTags tags;
    for (const std::string& c : *comments) tags.take(c);
    return tags.loop_points();
  }
  // Not readable as a Vorbis stream (no Ogg framing, a damaged or cut header):
  // the first comment header in the raw bytes, as far as it goes.
  static constexpr std::uint8_t kMarker[7] = {0x03, 'v', 'o', 'r', 'b', 'i', 's'};
  const std::uint64_t size = bytes.size();
  std::uint64_t pos = size;
  for (std::uint64_t i = 0; i + sizeof kMarker <= size; ++i) {
    const void* hit = std::memchr(bytes.data() + i, kMarker[0], size - i);
    if (hit == nullptr) break;
    i = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - bytes.data());
    if (i + sizeof kMarker <= size && std::memcmp(bytes.data() + i, kMarker, sizeof kMarker) == 0) {
      pos = i + sizeof kMarker;
      break;
    }
  }
  if (pos == size || pos + 4 > size) return std::nullopt;
  const std::uint64_t vendor_len = read_u32le(bytes, pos);
  pos += 4;
  if (vendor_len > size - pos) return std::nullopt;
  pos += vendor_len;
  if (pos + 4 > size) return std::nullopt;
  const std::uint64_t count = read_u32le(bytes, pos);
  pos += 4;
  if (count == 0) return std::nullopt;

  LoopTags tags;
  for (std::uint64_t n = 0; n < count; ++n) {
    if (pos + 4 > size) break;
    const std::uint64_t len = read_u32le(bytes, pos);
    pos += 4;
    if (len > size - pos) break;
    tags.take(std::string_view(reinterpret_cast<const char*>(bytes.data() + pos), len));
    pos += len;
  }
  return tags.loop_points();
}

}  // namespace quorel
