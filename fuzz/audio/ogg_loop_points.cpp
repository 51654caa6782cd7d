// The Vorbis loop tags LOOPSTART / LOOPLENGTH / LOOPEND. Where libvorbisfile
// opens the bytes as a whole stream, the answer must equal the tags of the
// comments it reports, read here by a separate, plain implementation of the
// tag rules.
#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "audio/decode.h"
#include "common/ascii.h"
#include "encoding/unicode.h"

namespace {

// Serves the fuzz input to libvorbisfile as a seekable stream, with pos as the shared cursor.
struct Source {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
};

std::size_t read_cb(void* dst, std::size_t item, std::size_t count, void* src) {
  auto* s = static_cast<Source*>(src);
  if (item == 0) return 0;
  // Only whole items are copied: with 10 bytes left and items of 4 bytes, n is 2 and 8 bytes are
  // read.
  const std::size_t n = std::min(count, (s->size - s->pos) / item);
  if (n == 0) return 0;
  std::memcpy(dst, s->data + s->pos, n * item);
  s->pos += n * item;
  return n;
}

int seek_cb(void* src, ogg_int64_t offset, int whence) {
  auto* s = static_cast<Source*>(src);
  const auto size = static_cast<ogg_int64_t>(s->size);
  const ogg_int64_t base = whence == SEEK_CUR ? static_cast<ogg_int64_t>(s->pos)
                           : whence == SEEK_END ? size
                                                : 0;
  // A seek must land within 0..size. With size 100 and SEEK_END, offset -30 moves to 70, and
  // offset 1 is refused.
  if (offset < -base || offset > size - base) return -1;
  s->pos = static_cast<std::size_t>(base + offset);
  return 0;
}

long tell_cb(void* src) { return static_cast<long>(static_cast<Source*>(src)->pos); }

// Digits with an optional leading '+', at most 2^64 - 1.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying, so a value that would pass 2^64 - 1 is refused rather than
    // wrapped.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<quorel::LoopPoints> reference(const vorbis_comment& vc) {
  std::optional<std::uint64_t> start, length, end;
  for (int i = 0; i < vc.comments; ++i) {
    const std::string_view c(vc.user_comments[i], static_cast<std::size_t>(vc.comment_lengths[i]));
    const std::size_t eq = c.find('=');
    // Comments without '=', or that are not valid UTF-8, are skipped, as are values that are not
    // plain numbers.
    if (eq == std::string_view::npos || !quorel::is_valid_utf8(c)) continue;
    const auto v = number(quorel::trim_white_space(c.substr(eq + 1)));
    if (!v) continue;
    const std::string key = quorel::ascii_upper(quorel::trim_white_space(c.substr(0, eq)));
    // A tag that appears more than once keeps its last value.
    if (key == "LOOPSTART") start = v;
    if (key == "LOOPLENGTH") length = v;
    if (key == "LOOPEND") end = v;
  }
  if (!start) return std::nullopt;
  // LOOPEND wins over LOOPLENGTH when both are present.
  if (end) return quorel::LoopPoints{*start, *end};
  // A zero length counts as absent. Otherwise the end is start plus length, held at 2^64 - 1 when
  // the sum would pass it.
  if (length && *length != 0) {
    return quorel::LoopPoints{*start, *length > UINT64_MAX - *start ? UINT64_MAX : *start + *length};
  }
  return quorel::LoopPoints{*start, std::nullopt};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto found = quorel::ogg_loop_points(quorel::ByteView(data, size));
  Source src{data, size};
  OggVorbis_File vf;
  // The close callback is null, so ov_clear leaves the memory source alone. Bytes libvorbisfile
  // cannot open are not compared.
  if (ov_open_callbacks(&src, &vf, nullptr, 0, ov_callbacks{read_cb, seek_cb, nullptr, tell_cb}) !=
      0) {
    return 0;
  }
  // Link 0 is the first logical stream, whose comments are compared.
  const vorbis_comment* vc = ov_comment(&vf, 0);
  if (vc != nullptr && reference(*vc) != found) __builtin_trap();
  ov_clear(&vf);
  return 0;
}
