/*
 * Holds the host-visible text layout. push_layout_block validates and bounds each block while a
 * frame is composed, and TextLayoutExport stores the final list, the canvas size, a sequence
 * number and cached JSON behind a PoisonMutex. Each public method takes the mutex;
 * refresh_sequence advances the sequence only when a fresh hash differs, and it hashes only after
 * replace_blocks or clear. json_for_sequence builds the document once per sequence. Boxes are
 * hashed in rounded tenths, as the JSON prints them, so a box change that rounds to the same tenth
 * leaves the sequence unchanged.
 */
#include "render/text/layout_export.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "common/fnv1a.h"
#include "common/json_writer.h"
#include "render/text/utf8_text.h"

namespace quorel {
namespace {

// round(v x 10) as a signed 32-bit value: halves away from zero, saturating, NaN as 0.
std::int32_t tenths_i32(float v) {
  // E.g. 1.25 gives 12.5, which rounds away from zero to 13. The bounds are 2^31 as exact floats,
  // so values at or past them saturate instead of converting out of range.
  const float r = std::round(v * 10.0f);
  if (std::isnan(r)) return 0;
  if (r >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

bool is_finite_box(const TextLayoutBox& b) {
  return std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.width) &&
         std::isfinite(b.height);
}

void append_u64(std::string& out, std::uint64_t v) {
  // 24 bytes hold the up to 20 digits of any 64-bit value, so to_chars has room.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, end);
}

// Clusters go out as objects with the short keys s, e, x, y, w and h, with coordinates written by
// write_json_tenths.
void write_block(std::string& out, const TextLayoutBlock& block) {
  out += "{\"block_id\":";
  JsonWriter(out).string(block.block_id);
  out += ",\"role\":";
  JsonWriter(out).string(role_name(block.role));
  out += ",\"writing_mode\":";
  JsonWriter(out).string(writing_mode_name(block.writing_mode));
  out += ",\"utf8_text\":";
  JsonWriter(out).string(block.text);
  out += ",\"clusters\":[";
  bool first = true;
  for (const auto& box : block.clusters) {
    if (!first) out += ',';
    first = false;
    out += "{\"s\":";
    append_u64(out, box.byte_start);
    out += ",\"e\":";
    append_u64(out, box.byte_end);
    out += ",\"x\":";
    write_json_tenths(out, box.x);
    out += ",\"y\":";
    write_json_tenths(out, box.y);
    out += ",\"w\":";
    write_json_tenths(out, box.width);
    out += ",\"h\":";
    write_json_tenths(out, box.height);
    out += '}';
  }
  out += "]}";
}

}  // namespace

std::uint64_t next_layout_sequence(std::uint64_t s) {
  // Never yields 0, so a sequence of 0 keeps meaning that nothing was ever published.
  return s == std::numeric_limits<std::uint64_t>::max() ? 1 : s + 1;
}

std::string_view role_name(TextBlockRole role) {
  switch (role) {
    case TextBlockRole::Dialogue:
      return "dialogue";
    case TextBlockRole::Speaker:
      return "speaker";
    case TextBlockRole::Choice:
      return "choice";
    case TextBlockRole::Ui:
      return "ui";
  }
  // Reached only for a value outside the enumerators.
  return "ui";
}

std::string_view writing_mode_name(WritingMode mode) {
  switch (mode) {
    case WritingMode::Ltr:
      return "ltr";
    case WritingMode::Rtl:
      return "rtl";
    case WritingMode::VerticalRl:
      return "vertical_rl";
  }
  return "ltr";
}

void push_layout_block(std::vector<TextLayoutBlock>& blocks, std::string_view block_id,
                       TextBlockRole role, WritingMode mode, std::string_view text,
                       std::vector<TextLayoutBox> boxes) {
  if (text.empty() || boxes.empty()) return;
  // The text is cut first, so the boxes are checked against the text that is actually stored.
  const std::string_view cut = text_utf8::cut_at_boundary(text, kMaxBlockTextBytes);
  std::vector<TextLayoutBox> kept;
  // Only the first kMaxBlockBoxes boxes are examined; invalid ones among them still use up this
  // budget.
  const std::size_t examined = std::min(boxes.size(), kMaxBlockBoxes);
  for (std::size_t i = 0; i < examined; ++i) {
    TextLayoutBox b = boxes[i];
    // A box must be non-empty, lie inside the cut text and begin and end on character boundaries;
    // a box reaching past the cut is dropped, not shortened.
    if (!(b.byte_start < b.byte_end) || b.byte_end > cut.size()) continue;
    if (!text_utf8::is_boundary(cut, b.byte_start) || !text_utf8::is_boundary(cut, b.byte_end)) {
      continue;
    }
    if (!is_finite_box(b)) continue;
    // Zero or negative sizes become 1; NaN and infinities were already rejected.
    b.width = std::fmax(b.width, 1.0f);
    b.height = std::fmax(b.height, 1.0f);
    kept.push_back(b);
  }
  if (kept.empty()) return;
  const std::string_view id = text_utf8::cut_at_boundary(block_id, kMaxBlockIdBytes);
  // A repeated id overwrites the earlier block and keeps its position, even when the list is
  // already full.
  for (auto& existing : blocks) {
    if (existing.block_id == id) {
      existing.role = role;
      existing.writing_mode = mode;
      existing.text.assign(cut);
      existing.clusters = std::move(kept);
      return;
    }
  }
  if (blocks.size() >= kMaxLayoutBlocks) return;
  blocks.push_back(TextLayoutBlock{std::string(id), std::string(cut), std::move(kept), mode, role});
}

void write_json_tenths(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += "0.0";
    return;
  }
  // Rounding to tenths first keeps to_chars from rounding a second time: e.g. 2.25f gives 23
  // tenths and prints as "2.3".
  const float r = std::round(v * 10.0f) / 10.0f;
  // Catches negative zero and small values such as -0.04, so "-0.0" is never written.
  if (r == 0.0f) {
    out += "0.0";
    return;
  }
  // The exact decimal value of the single-precision r, to one decimal.
  char buf[64];
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, static_cast<double>(r), std::chars_format::fixed, 1);
  if (ec != std::errc()) {
    out += "0.0";
    return;
  }
  out.append(buf, end);
}

std::uint64_t layout_content_hash(const std::vector<TextLayoutBlock>& blocks,
                                  std::uint32_t canvas_width, std::uint32_t canvas_height) {
  // Fields go in a fixed order; the 0xFF byte separates the id from the role name, and the box
  // count marks where each block's boxes end.
  Fnv1a64 f;
  f.u32le(canvas_width);
  f.u32le(canvas_height);
  f.u32le(static_cast<std::uint32_t>(blocks.size()));
  for (const auto& b : blocks) {
    f.bytes(b.block_id);
    f.byte(0xFF);
    f.bytes(role_name(b.role));
    f.bytes(writing_mode_name(b.writing_mode));
    f.bytes(b.text);
    f.u32le(static_cast<std::uint32_t>(b.clusters.size()));
    for (const auto& box : b.clusters) {
      f.u32le(box.byte_start);
      f.u32le(box.byte_end);
      f.u32le(static_cast<std::uint32_t>(tenths_i32(box.x)));
      f.u32le(static_cast<std::uint32_t>(tenths_i32(box.y)));
      f.u32le(static_cast<std::uint32_t>(tenths_i32(box.width)));
      f.u32le(static_cast<std::uint32_t>(tenths_i32(box.height)));
    }
  }
  // Zero is kept free, since refresh_sequence treats last_hash 0 as no published content.
  return f.value() == 0 ? 1 : f.value();
}

std::pair<std::uint64_t, bool> TextLayoutExport::refresh_sequence(State& s) {
  // Content needs a nonzero canvas and at least one block.
  const bool content = s.canvas_width != 0 && s.canvas_height != 0 && !s.blocks.empty();
  if (content) {
    if (s.hash_current && s.sequence != 0) return {s.sequence, true};
    const std::uint64_t h = layout_content_hash(s.blocks, s.canvas_width, s.canvas_height);
    s.hash_current = true;
    // The first content ever, or a hash differing from the last one, advances the sequence. E.g.
    // blocks A (sequence 1), cleared (2), A again (3): A counts as new because clearing zeroed
    // last_hash.
    if (s.sequence == 0 || h != s.last_hash) {
      s.sequence = next_layout_sequence(s.sequence);
      s.last_hash = h;
      s.had_content = true;
      s.cached_json.reset();
    }
  } else if (s.had_content && s.last_hash != 0) {
    s.sequence = next_layout_sequence(s.sequence);
    s.last_hash = 0;
    s.cached_json.reset();
  }
  return {s.sequence, content};
}

const std::string& TextLayoutExport::json_for_sequence(State& s) {
  // The cache belongs to one sequence, so any change that advanced it forces a rebuild.
  if (s.cached_json && s.cached_sequence == s.sequence) return *s.cached_json;
  std::string doc = "{\"schema\":1,\"sequence\":";
  append_u64(doc, s.sequence);
  doc += ",\"canvas_width\":";
  append_u64(doc, s.canvas_width);
  doc += ",\"canvas_height\":";
  append_u64(doc, s.canvas_height);
  doc += ",\"blocks\":[";
  std::string block;
  bool first = true;
  for (const auto& b : s.blocks) {
    block.clear();
    write_block(block, b);
    const std::size_t comma = first ? 0 : 1;
    // Whole blocks only: the closing "]}" must still fit.
    if (doc.size() + comma + block.size() + 2 > kMaxLayoutJsonBytes) break;
    if (!first) doc += ',';
    doc += block;
    first = false;
  }
  // Blocks past the size limit are left out, and the document remains valid JSON holding the
  // blocks that fit.
  doc += "]}";
  s.cached_json = std::move(doc);
  s.cached_sequence = s.sequence;
  return *s.cached_json;
}

void TextLayoutExport::replace_blocks(std::vector<TextLayoutBlock> blocks,
                                      std::uint32_t canvas_width, std::uint32_t canvas_height) {
  try {
    PoisonMutex::Guard guard(mutex_);
    if (guard.poisoned()) return;
    state_.canvas_width = canvas_width;
    state_.canvas_height = canvas_height;
    state_.blocks = std::move(blocks);
    // Resetting hash_current makes refresh_sequence hash the new blocks now, so the sequence moves
    // when blocks are published, not at the next copy.
    state_.cached_json.reset();
    state_.hash_current = false;
    refresh_sequence(state_);
  } catch (...) {
    // The guard has marked the store poisoned; nothing escapes to the caller.
  }
}

void TextLayoutExport::clear() {
  try {
    PoisonMutex::Guard guard(mutex_);
    // An already empty list returns early, so repeated clears advance the sequence at most once.
    if (guard.poisoned() || state_.blocks.empty()) return;
    state_.blocks.clear();
    state_.cached_json.reset();
    state_.hash_current = false;
    refresh_sequence(state_);
  } catch (...) {
  }
}

std::int32_t TextLayoutExport::copy_json(std::uint64_t* out_sequence, std::uint8_t* buffer,
                                         std::size_t capacity) {
  try {
    PoisonMutex::Guard guard(mutex_);
    if (guard.poisoned()) return -1;
    // Refreshing first makes the reported sequence match the JSON copied in the same call.
    const auto [sequence, content] = refresh_sequence(state_);
    if (out_sequence != nullptr) *out_sequence = sequence;
    if (!content) {
      // With no content, a non-empty buffer still receives an empty NUL-terminated string.
      if (buffer != nullptr && capacity != 0) buffer[0] = 0;
      return 0;
    }
    const std::string& json = json_for_sequence(state_);
    const std::size_t len = json.size();
    // The length must fit the signed return value.
    if (len > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return -1;
    if (buffer == nullptr) return static_cast<std::int32_t>(len);
    // Strictly less leaves room for the NUL; e.g. 100 bytes of JSON need a capacity of 101.
    if (len < capacity) {
      std::memcpy(buffer, json.data(), len);
      buffer[len] = 0;
      return static_cast<std::int32_t>(len);
    }
    // A buffer that is too small is emptied, so its earlier bytes are not read as a document.
    if (capacity != 0) buffer[0] = 0;
    return -2;
  } catch (...) {
    return -1;
  }
}

}  // namespace quorel
