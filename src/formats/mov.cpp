/*
 * Reads movie scene tables in two layouts and checks VSD1 movie headers. parse_mov reads versions
 * 1 and 2: a fixed 530-byte header, then one little-endian u32 start offset per scene, then
 * fixed-size records. parse_mov_gen1 reads a text layout where each scene is a run of 0-separated
 * tokens. parse_mov_any tries both on the raw bytes and then on their LZSS-decoded form, so
 * callers need not know the layout or packing. parse_vsd_header locates a VSD1 payload, and
 * parse_vsd also requires an MPEG-1 pack start code there.
 */
#include "formats/mov.h"

#include <string_view>

#include "arc/lzss.h"
#include "common/byte_reader.h"
#include "common/format.h"
#include "encoding/encoding.h"

namespace quorel {
namespace {

// Header layout: the version u32 at 0, two name fields at 4 and 264, a u16 at 524 and the scene
// count at 526, so the offset table begins at 530.
constexpr std::size_t kMovHeaderSize = 530;
constexpr std::size_t kNameField = 260;
constexpr std::uint32_t kGen1MaxScenes = 1024;
// parse_mov_any only hands inputs up to 2 MiB to the LZSS decoder, with kUnpackLimit as that
// decoder's limit.
constexpr std::size_t kMaxPackedInput = 2 * 1024 * 1024;
constexpr std::uint64_t kUnpackLimit = 0x1000000;

// A fixed name field: the bytes up to the first 0, or the whole field.
std::string name_field(ByteView field) {
  std::size_t n = 0;
  while (n < field.size() && field[n] != 0) ++n;
  return decode_guessed_text(field.first(n));
}

// 32-bit unsigned decimal: one optional '+', then at least one digit, nothing else.
std::optional<std::uint32_t> parse_frame_number(std::string_view s) {
  // Examples: "+42" gives 42, while "" and "+" give none, and "-1" fails on the non-digit.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps v at most 0xFFFFFFFF before the next multiply, so 64 bits
    // never overflow; "4294967296" fails here.
    if (v > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

}  // namespace

Result<MovTable, FormatError> parse_mov(ByteView bytes, bool was_compressed) {
  const std::uint64_t len = bytes.size();
  if (len < kMovHeaderSize) {
    return Err(FormatError::invalid_format(
        format("MOV buffer too small: {} bytes (need >= {})", len, kMovHeaderSize)));
  }
  MovTable table;
  table.version = read_u32le(bytes, 0);
  std::uint64_t record_size = 0;
  // Version 1 records are three u32 fields; version 2 adds a 260-byte name and a u32 of flags (12
  // + 260 + 4 = 276).
  if (table.version == 1) {
    record_size = 12;
  } else if (table.version == 2) {
    record_size = 276;
  } else {
    return Err(
        FormatError::unsupported_variant(format("unsupported MOV version: {}", table.version)));
  }
  table.primary_name = name_field(bytes.subspan(4, kNameField));
  table.secondary_name = name_field(bytes.subspan(264, kNameField));
  table.header_value = read_u16le(bytes, 524);
  table.was_compressed = was_compressed;
  const std::uint64_t scene_count = read_u32le(bytes, 526);
  // Computed in 64 bits, so a huge count cannot wrap. For example, 3 scenes give 530 + 12 = 542,
  // and the buffer must be at least that long.
  const std::uint64_t header_end = kMovHeaderSize + 4 * scene_count;
  if (len < header_end) {
    return Err(FormatError::invalid_format(
        format("MOV scene offset table ({} bytes) exceeds file size {}", header_end, len)));
  }
  if (scene_count == 0) return table;

  // Every offset is checked before any scene is read.
  for (std::uint64_t i = 0; i < scene_count; ++i) {
    const std::uint64_t off = read_u32le(bytes, kMovHeaderSize + 4 * i);
    // An offset equal to len is allowed; it yields an empty scene when it is last or is repeated
    // by the next offset.
    if (off < header_end || off > len) {
      return Err(FormatError::invalid_format(
          format("MOV scene[{}] offset {} out of range [{}..={}]", i, off, header_end, len)));
    }
  }
  for (std::uint64_t i = 0; i < scene_count; ++i) {
    const std::uint32_t start = read_u32le(bytes, kMovHeaderSize + 4 * i);
    // Scene i ends where scene i + 1 starts, and the last scene ends at the buffer's end, so
    // offsets must not decrease.
    const std::uint64_t end =
        i + 1 < scene_count ? read_u32le(bytes, kMovHeaderSize + 4 * (i + 1)) : len;
    if (end < start) {
      return Err(FormatError::invalid_format(
          format("MOV scene[{}] offsets not monotonic: {} > {}", i, start, end)));
    }
    const std::uint64_t span = end - start;
    // For example, with version 1, start 542 and end 578 give a span of 36, which is three
    // records; a span of 40 is refused.
    if (span % record_size != 0) {
      return Err(FormatError::invalid_format(
          format("MOV v{} scene[{}] byte length {} is not a multiple of {}", table.version, i, span,
                 record_size)));
    }
    MovScene scene;
    scene.index = i;
    scene.offset = start;
    scene.entries.reserve(span / record_size);
    for (std::uint64_t at = start; at < end; at += record_size) {
      MovEntry e;
      e.command = read_u32le(bytes, at);
      e.start_frame = read_u32le(bytes, at + 4);
      e.end_frame = read_u32le(bytes, at + 8);
      if (table.version == 2) {
        std::string name = name_field(bytes.subspan(at + 12, kNameField));
        if (!name.empty()) e.name = std::move(name);
        // Flags follow the name field at 12 + 260 = 272; an all-zero name leaves e.name unset.
        e.flags = read_u32le(bytes, at + 272);
      }
      scene.entries.push_back(std::move(e));
    }
    table.scenes.push_back(std::move(scene));
  }
  return table;
}

Result<MovTable, FormatError> parse_mov_gen1(ByteView bytes, bool was_compressed) {
  const std::uint64_t len = bytes.size();
  if (len < 8)
    return Err(FormatError::invalid_format(format("Gen-1 MOV buffer too small: {} bytes", len)));
  const std::uint32_t scene_count = read_u32le(bytes, 0);
  if (scene_count < 1 || scene_count > kGen1MaxScenes) {
    return Err(
        FormatError::invalid_format(format("invalid Gen-1 MOV scene_count: {}", scene_count)));
  }
  const std::uint64_t header_end = 4 + 4 * static_cast<std::uint64_t>(scene_count);
  // The comparison is strict, so at least one byte follows the table; a single scene has
  // header_end 8.
  if (!(header_end < len))
    return Err(FormatError::invalid_format("Gen-1 MOV offset table exceeds file size"));
  std::vector<std::uint64_t> offsets(scene_count);
  for (std::uint32_t k = 0; k < scene_count; ++k) offsets[k] = read_u32le(bytes, 4 + 4 * k);
  // The first scene must start right after the table, and later starts must rise strictly and stay
  // below len, so every span is positive.
  if (offsets[0] != header_end) {
    return Err(FormatError::invalid_format(
        format("Gen-1 MOV first offset {} != header_end {}", offsets[0], header_end)));
  }
  for (std::uint32_t k = 1; k < scene_count; ++k) {
    if (offsets[k] < header_end || offsets[k] >= len) {
      return Err(FormatError::invalid_format(
          format("Gen-1 MOV scene[{}] offset {} out of range", k, offsets[k])));
    }
    if (offsets[k] <= offsets[k - 1]) {
      return Err(FormatError::invalid_format(
          format("Gen-1 MOV scene[{}] offset {} not strictly increasing after {}", k, offsets[k],
                 offsets[k - 1])));
    }
  }

  MovTable table;
  table.was_compressed = was_compressed;
  std::vector<std::string> tokens;
  for (std::uint32_t k = 0; k < scene_count; ++k) {
    const std::uint64_t start = offsets[k];
    const std::uint64_t end = k + 1 < scene_count ? offsets[k + 1] : len;
    const std::uint64_t span = end - start;
    // Each scene must end in two 0 bytes, which are dropped before splitting; a span of exactly 2
    // leaves an empty body.
    if (span < 2 || bytes[end - 1] != 0 || bytes[end - 2] != 0) {
      return Err(FormatError::invalid_format(
          format("Gen-1 MOV scene[{}] missing double-NUL terminator", k)));
    }
    // Split the body at every 0 byte; an empty body is one empty token.
    tokens.clear();
    const ByteView body = bytes.subspan(start, span - 2);
    std::size_t from = 0;
    // Example: the body "wait\0non" gives "wait" and "non". Two 0 bytes in a row, or a trailing 0,
    // also yield an empty token, which matches no command below and fails the table.
    for (std::size_t i = 0; i <= body.size(); ++i) {
      if (i == body.size() || body[i] == 0) {
        tokens.push_back(decode_guessed_text(body.subspan(from, i - from)));
        from = i + 1;
      }
    }

    MovScene scene;
    scene.index = k;
    scene.offset = static_cast<std::uint32_t>(start);
    // Tokens are read as a command stream. "non" is skipped, "wait" adds a default entry (command
    // 0), and "movie" consumes five more tokens; anything else fails.
    for (std::size_t t = 0; t < tokens.size();) {
      const std::string& tok = tokens[t];
      if (tok == "non") {
        ++t;
      } else if (tok == "wait") {
        scene.entries.push_back(MovEntry{});
        ++t;
      } else if (tok == "movie") {
        // Here t < tokens.size(), so the subtraction cannot wrap. It counts what follows "movie":
        // the primary name, the entry name, the start frame, the end frame and the loop flag.
        if (tokens.size() - t - 1 < 5) {
          return Err(FormatError::invalid_format(
              format("Gen-1 MOV scene[{}] truncated 'movie' command", k)));
        }
        MovEntry e;
        e.command = 5;
        const auto start_frame = parse_frame_number(tokens[t + 3]);
        if (!start_frame) {
          return Err(FormatError::invalid_format(
              format("Gen-1 MOV scene[{}] invalid start_frame '{}'", k, tokens[t + 3])));
        }
        const auto end_frame = parse_frame_number(tokens[t + 4]);
        if (!end_frame) {
          return Err(FormatError::invalid_format(
              format("Gen-1 MOV scene[{}] invalid end_frame '{}'", k, tokens[t + 4])));
        }
        const auto loop_flag = parse_frame_number(tokens[t + 5]);
        if (!loop_flag) {
          return Err(FormatError::invalid_format(
              format("Gen-1 MOV scene[{}] invalid loop_flag '{}'", k, tokens[t + 5])));
        }
        // Only the first non-empty primary name across all scenes is kept.
        if (table.primary_name.empty() && !tokens[t + 1].empty())
          table.primary_name = tokens[t + 1];
        if (!tokens[t + 2].empty()) e.name = tokens[t + 2];
        e.start_frame = *start_frame;
        e.end_frame = *end_frame;
        e.flags = *loop_flag;
        scene.entries.push_back(std::move(e));
        t += 6;
      } else {
        return Err(
            FormatError::invalid_format(format("Gen-1 MOV scene[{}] unknown token '{}'", k, tok)));
      }
    }
    table.scenes.push_back(std::move(scene));
  }
  return table;
}

Result<MovTable, FormatError> parse_mov_any(ByteView bytes) {
  // If every attempt fails, the version 1/2 error on the raw bytes is what the caller gets; the
  // other errors are dropped.
  auto raw = parse_mov(bytes, false);
  if (raw) return raw;
  if (auto gen1 = parse_mov_gen1(bytes, false)) return gen1;
  if (bytes.empty() || bytes.size() > kMaxPackedInput) return raw;
  const Bytes unpacked = lzss_decode(bytes, kUnpackLimit);
  // Tables read from decoded bytes are marked compressed, and their offsets index the decoded
  // bytes.
  if (auto v12 = parse_mov(unpacked, true)) return v12;
  if (auto gen1 = parse_mov_gen1(unpacked, true)) return gen1;
  return raw;
}

Result<VsdInfo, FormatError> parse_vsd_header(ByteView bytes) {
  const std::uint64_t len = bytes.size();
  if (len <= 7)
    return Err(FormatError::invalid_format(format("VSD buffer too small: {} bytes", len)));
  if (!(bytes[0] == 'V' && bytes[1] == 'S' && bytes[2] == 'D' && bytes[3] == '1')) {
    return Err(
        FormatError::invalid_format(format("invalid VSD magic: [{:02X}, {:02X}, {:02X}, {:02X}]",
                                           bytes[0], bytes[1], bytes[2], bytes[3])));
  }
  VsdInfo info;
  info.skip = read_u32le(bytes, 4);
  // Computed in 64 bits, so a skip of 0xFFFFFFFF cannot wrap. For example, skip 16 puts the
  // payload at 24.
  info.payload_offset = static_cast<std::uint64_t>(info.skip) + 8;
  if (len < info.payload_offset) {
    return Err(FormatError::invalid_format(
        format("VSD skip range {} exceeds file size {}", info.payload_offset, len)));
  }
  // The payload may be empty when the skip reaches the end exactly; the pack check then needs 4
  // bytes and fails.
  info.payload_len = len - info.payload_offset;
  const std::size_t p = static_cast<std::size_t>(info.payload_offset);
  info.has_pack_header = info.payload_len >= 4 && bytes[p] == 0x00 && bytes[p + 1] == 0x00 &&
                         bytes[p + 2] == 0x01 && bytes[p + 3] == 0xBA;
  return info;
}

Result<VsdInfo, FormatError> parse_vsd(ByteView bytes) {
  QUOREL_TRY(VsdInfo info, parse_vsd_header(bytes));
  if (!info.has_pack_header) {
    return Err(FormatError::invalid_format(
        format("VSD payload at offset 0x{:x} does not start with MPEG-1 Pack Header (00 00 01 BA)",
               info.payload_offset)));
  }
  return info;
}

}  // namespace quorel
