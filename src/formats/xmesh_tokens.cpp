/*
 * Reads the binary .x token stream one token at a time. read() decodes the token at pos_, and
 * peek() keeps one token in peeked_, which next() hands out before reading on. Each token is a
 * little-endian 16-bit id followed by a payload whose size depends on the id. An unknown id or a
 * short payload sets ended_, after which every read gives End. The skip helpers use next() to step
 * over brace-balanced blocks.
 */
#include "formats/xmesh_tokens.h"

#include <cstring>

#include "common/ascii.h"
#include "common/byte_reader.h"
#include "encoding/whatwg.h"

namespace quorel {
namespace {

constexpr std::uint16_t kTokenName = 1;
constexpr std::uint16_t kTokenString = 2;
constexpr std::uint16_t kTokenInteger = 3;
constexpr std::uint16_t kTokenGuid = 5;
constexpr std::uint16_t kTokenIntegerList = 6;
constexpr std::uint16_t kTokenFloatList = 7;
constexpr std::uint16_t kTokenOpenBrace = 10;
constexpr std::uint16_t kTokenCloseBrace = 11;
constexpr std::uint16_t kTokenTemplate = 31;

bool is_punctuation_or_keyword(std::uint16_t id) {
  // Ids 12 to 20 and 40 to 58 carry no payload and come back as Other; any other unlisted id ends
  // the stream.
  return (id >= 12 && id <= 20) || (id >= 40 && id <= 58);
}

}  // namespace

// Element i sits at byte i * 4 of values, so callers keep i below count.
std::uint32_t XToken::int_at(std::size_t i) const { return read_u32le(values, i * 4); }

float XToken::float_at(std::size_t i) const {
  const std::uint32_t bits = read_u32le(values, i * 4);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

bool XToken::is_name(std::string_view template_name) const {
  return kind == XTokenKind::Name && ascii_iequals(text, template_name);
}

const XToken& XTokenReader::peek() {
  // Filled at most once per token; next() clears it, so repeated peeks return the same token.
  if (!peeked_) peeked_ = read();
  return *peeked_;
}

XToken XTokenReader::next() {
  if (peeked_) {
    XToken t = std::move(*peeked_);
    peeked_.reset();
    return t;
  }
  return read();
}

XToken XTokenReader::read() {
  XToken t;
  if (ended_) return t;
  const std::size_t left = body_.size() - pos_;
  // Ends the stream: unknown ids and data cut short are not errors.
  auto end = [&] {
    ended_ = true;
    return XToken{};
  };
  if (left < 2) return end();
  const std::uint16_t id = read_u16le(body_, pos_);
  const std::size_t data = pos_ + 2;
  const std::size_t avail = left - 2;
  // A u32 count followed by count items of `item` bytes; false when cut short.
  auto counted = [&](std::size_t item, std::size_t& count, std::size_t& bytes) {
    if (avail < 4) return false;
    count = read_u32le(body_, data);
    // The product is taken in 64 bits: a count of 0x40000000 four-byte items needs 4 GiB, more
    // than any remaining data, so the stream ends instead of wrapping.
    const std::uint64_t need = static_cast<std::uint64_t>(count) * item;
    if (need > avail - 4) return false;
    bytes = static_cast<std::size_t>(need);
    return true;
  };
  std::size_t count = 0;
  std::size_t bytes = 0;
  switch (id) {
    case kTokenName:
    case kTokenString: {
      if (!counted(1, count, bytes)) return end();
      t.kind = id == kTokenName ? XTokenKind::Name : XTokenKind::String;
      t.text = whatwg_decode(Codec::Utf8, body_.subspan(data + 4, bytes)).text;
      pos_ = data + 4 + bytes;
      // A string carries a terminator token (comma or semicolon) of its own.
      if (id == kTokenString && body_.size() - pos_ >= 2) pos_ += 2;
      return t;
    }
    case kTokenInteger:
      if (avail < 4) return end();
      t.kind = XTokenKind::Integer;
      t.values = body_.subspan(data, 4);
      t.count = 1;
      pos_ = data + 4;
      return t;
    case kTokenGuid:
      if (avail < 16) return end();
      t.kind = XTokenKind::Other;
      pos_ = data + 16;
      return t;
    case kTokenIntegerList:
    case kTokenFloatList:
      if (!counted(4, count, bytes)) return end();
      t.kind = id == kTokenIntegerList ? XTokenKind::IntegerList : XTokenKind::FloatList;
      t.values = body_.subspan(data + 4, bytes);
      t.count = count;
      pos_ = data + 4 + bytes;
      return t;
    case kTokenOpenBrace:
      t.kind = XTokenKind::OpenBrace;
      break;
    case kTokenCloseBrace:
      t.kind = XTokenKind::CloseBrace;
      break;
    case kTokenTemplate:
      t.kind = XTokenKind::Template;
      break;
    default:
      if (!is_punctuation_or_keyword(id)) return end();
      t.kind = XTokenKind::Other;
      break;
  }
  // Braces, Template and the keyword ids have no payload, so only the id is consumed.
  pos_ = data;
  return t;
}

bool XTokenReader::skip_to_open() {
  for (;;) {
    const XTokenKind k = next().kind;
    if (k == XTokenKind::OpenBrace) return true;
    if (k == XTokenKind::End) return false;
  }
}

void XTokenReader::skip_block_rest() {
  std::size_t depth = 1;
  while (depth > 0) {
    const XTokenKind k = next().kind;
    if (k == XTokenKind::End) return;
    if (k == XTokenKind::OpenBrace) ++depth;
    if (k == XTokenKind::CloseBrace) --depth;
  }
}

void XTokenReader::skip_instance() {
  // The name is optional, so an unnamed block is skipped as well; if no brace follows, nothing
  // beyond the name is consumed.
  if (peek().kind == XTokenKind::Name) next();
  if (peek().kind == XTokenKind::OpenBrace) {
    next();
    skip_block_rest();
  }
}

}  // namespace quorel
