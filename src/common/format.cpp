/*
 * Expands {} placeholders in a message text: format_args walks the text, hands each placeholder's
 * spec to parse_spec and the next argument to render, and render builds the digits or text and
 * pads them to the width. Arguments are taken in order; a placeholder with no argument left
 * expands to nothing, and extra arguments are ignored.
 */
#include "common/format.h"

#include <charconv>
#include <cmath>

namespace quorel {
namespace {

struct Spec {
  bool zero = false;
  std::size_t width = 0;
  char type = 0;  // 0, 'x', 'X', 'o', 'b', '?'
};

// Reads an optional leading '0', then decimal width digits, then one type character; anything
// after the type is ignored. "08x" gives zero padding, width 8 and type 'x'.
Spec parse_spec(std::string_view s) {
  Spec sp;
  std::size_t i = 0;
  if (i < s.size() && s[i] == '0') {
    sp.zero = true;
    ++i;
  }
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    sp.width = sp.width * 10 + static_cast<std::size_t>(s[i] - '0');
    ++i;
  }
  if (i < s.size()) sp.type = s[i];
  return sp;
}

std::string unsigned_text(std::uint64_t v, char type) {
  int base = 10;
  if (type == 'x' || type == 'X') base = 16;
  if (type == 'o') base = 8;
  if (type == 'b') base = 2;
  // 72 bytes hold the longest result, which is 64 binary digits.
  char buf[72];
  auto res = std::to_chars(buf, buf + sizeof buf, v, base);
  std::string out(buf, res.ptr);
  if (type == 'X')
    for (char& c : out)
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string debug_quote(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{" + unsigned_text(c, 'x') + "}";
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string render(const FormatArg& a, const Spec& sp) {
  std::string body;
  bool negative = false;
  switch (a.kind) {
    case FormatArg::Kind::Bool:
      body = a.u ? "true" : "false";
      break;
    case FormatArg::Kind::Text:
      body = sp.type == '?' ? debug_quote(a.s) : std::string(a.s);
      break;
    case FormatArg::Kind::Float:
      body = format_double(a.f);
      if (!body.empty() && body[0] == '-') {
        negative = true;
        body.erase(0, 1);
      }
      break;
    case FormatArg::Kind::Signed:
      if (a.i < 0 && sp.type != 'x' && sp.type != 'X' && sp.type != 'o' && sp.type != 'b') {
        negative = true;
        // Negating through uint64_t keeps the most negative int64 from overflowing.
        body = unsigned_text(0 - static_cast<std::uint64_t>(a.i), sp.type);
      } else if (a.i < 0) {
        // Non-decimal forms of a negative value show its two's complement at
        // the argument's own width, as the message texts expect.
        std::uint64_t mask = a.bits >= 64 ? ~0ull : ((1ull << a.bits) - 1);
        // An int8_t of -1 with {:x} has bits 8 and mask 0xff, and prints "ff".
        body = unsigned_text(static_cast<std::uint64_t>(a.i) & mask, sp.type);
      } else {
        body = unsigned_text(static_cast<std::uint64_t>(a.i), sp.type);
      }
      break;
    case FormatArg::Kind::Unsigned:
      body = unsigned_text(a.u, sp.type);
      break;
  }
  std::size_t len = body.size() + (negative ? 1 : 0);
  std::string out;
  if (len < sp.width) {
    std::size_t pad = sp.width - len;
    bool numeric = a.kind != FormatArg::Kind::Text && a.kind != FormatArg::Kind::Bool;
    // The sign is kept apart so that zeros go between it and the digits: -5 with {:04} gives
    // "-005", and with {:4} gives "  -5". Text and bools are padded on the right instead.
    if (sp.zero && numeric) {
      if (negative) out += '-';
      out.append(pad, '0');
      out += body;
      return out;
    }
    if (numeric) {
      out.append(pad, ' ');
      if (negative) out += '-';
      out += body;
      return out;
    }
    out = body;
    out.append(pad, ' ');
    return out;
  }
  if (negative) out += '-';
  out += body;
  return out;
}

}  // namespace

std::string format_double(double v) {
  // NaN and infinities get fixed spellings instead of being left to to_chars.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string format_args(std::string_view fmt, const FormatArg* args, std::size_t count) {
  std::string out;
  out.reserve(fmt.size() + 16 * count);
  std::size_t next = 0;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c == '{') {
      if (i + 1 < fmt.size() && fmt[i + 1] == '{') {
        out += '{';
        ++i;
        continue;
      }
      // With no closing brace, the rest of the text is copied as it stands.
      std::size_t close = fmt.find('}', i);
      if (close == std::string_view::npos) {
        out.append(fmt.substr(i));
        break;
      }
      std::string_view inner = fmt.substr(i + 1, close - i - 1);
      Spec sp;
      // Anything inside the braces that does not start with ':' is ignored, so "{0}" still takes
      // the next argument.
      if (!inner.empty() && inner[0] == ':') sp = parse_spec(inner.substr(1));
      if (next < count) out += render(args[next++], sp);
      i = close;
    } else if (c == '}') {
      // A lone '}' is copied as it is; a doubled one becomes one.
      if (i + 1 < fmt.size() && fmt[i + 1] == '}') ++i;
      out += '}';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace quorel
