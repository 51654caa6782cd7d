/*
 * Encodes bytes as standard base64 with '=' padding, and decodes it leniently through a 256-entry
 * table that maps each byte to a six-bit value, padding, white space or rejection. Encoding works
 * in three-byte groups; decoding gathers four six-bit values into a 24-bit group before emitting
 * its bytes.
 */
#include "common/base64.h"

#include <array>

namespace quorel {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0..63 for the alphabet, kPad for '=', kSkip for white space, kBad otherwise.
constexpr std::uint8_t kPad = 64;
constexpr std::uint8_t kSkip = 65;
constexpr std::uint8_t kBad = 66;

// Built at compile time: every byte starts as kBad, then the 64 alphabet characters get their
// positions, '=' gets kPad and the five white-space bytes get kSkip.
constexpr std::array<std::uint8_t, 256> kValues = [] {
  std::array<std::uint8_t, 256> t{};
  t.fill(kBad);
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  t['='] = kPad;
  for (const unsigned char c : {' ', '\t', '\n', '\f', '\r'}) t[c] = kSkip;
  return t;
}();

}  // namespace

std::string base64_encode(ByteView bytes) {
  // Prefilled with '=', so a short tail writes only its data characters and the padding is already
  // in place: one byte 0x4D gives "TQ==", and two bytes give three characters and one '='.
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  std::size_t o = 0;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    if (rest == 2) out[o] = kAlphabet[(v >> 6) & 63];
  }
  return out;
}

std::optional<Bytes> base64_decode_lenient(std::string_view text) {
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  int filled = 0;
  int padding = 0;
  for (const char ch : text) {
    const std::uint8_t v = kValues[static_cast<unsigned char>(ch)];
    if (v == kSkip) continue;
    if (v == kBad) return std::nullopt;
    if (v == kPad) ++padding;
    group = (group << 6) | (v == kPad ? 0u : v);
    if (++filled < 4) continue;
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    // One '=' in the group drops its last byte; two or more leave only the first.
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding == 0) out.push_back(static_cast<std::uint8_t>(group));
    group = 0;
    filled = 0;
    padding = 0;
  }
  if (filled != 0) return std::nullopt;
  return out;
}

}  // namespace quorel
