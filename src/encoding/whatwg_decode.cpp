// The decoders of the WHATWG Encoding Standard in replacement mode. Each one
// works on the whole input at once; where the standard "restores" or
// "prepends" bytes to the stream, the read position is simply moved back, as
// those bytes are always the ones just read.
#include <algorithm>
#include <cstring>
#include <vector>

#include "encoding/encoding_tables.h"
#include "encoding/unicode.h"
#include "encoding/whatwg.h"

namespace quorel {
namespace {

namespace tables = encoding_tables;

// Writes UTF-8 into a per-thread scratch buffer sized for the worst case (no
// decoder here emits more than 3 output bytes per input byte), so the hot
// loops need no capacity checks, then hands out a string of the exact size.
// Decoders never nest, so one scratch buffer per thread is enough.
class Utf8Sink {
 public:
  explicit Utf8Sink(std::size_t input_size) : scratch_(thread_scratch()) {
    const std::size_t needed = input_size * 3 + 4;
    if (scratch_.size() < needed) scratch_.resize(needed);
    p_ = scratch_.data();
  }

  void code_point(char32_t cp) {
    if (cp < 0x80) {
      *p_++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
      p_[0] = static_cast<char>(0xC0 | (cp >> 6));
      p_[1] = static_cast<char>(0x80 | (cp & 0x3F));
      p_ += 2;
    } else if (cp < 0x10000) {
      p_[0] = static_cast<char>(0xE0 | (cp >> 12));
      p_[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      p_[2] = static_cast<char>(0x80 | (cp & 0x3F));
      p_ += 3;
    } else {
      p_[0] = static_cast<char>(0xF0 | (cp >> 18));
      p_[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      p_[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      p_[3] = static_cast<char>(0x80 | (cp & 0x3F));
      p_ += 4;
    }
  }

  void error() {
    code_point(0xFFFD);
    had_errors_ = true;
  }

  // Copies the run of ASCII bytes starting at `i` and returns the index after it.
  std::size_t ascii_run(ByteView in, std::size_t i) {
    const std::size_t start = i;
    while (i < in.size() && in[i] < 0x80) ++i;
    std::memcpy(p_, in.data() + start, i - start);
    p_ += i - start;
    return i;
  }

  Decoded finish() && {
    Decoded d{std::string(scratch_.data(), static_cast<std::size_t>(p_ - scratch_.data())),
              had_errors_};
    // Keep a modest buffer for the next call; give back what one huge text took.
    if (scratch_.size() > kKeptScratch) {
      scratch_.clear();
      scratch_.shrink_to_fit();
    }
    return d;
  }

 private:
  static constexpr std::size_t kKeptScratch = 1 << 20;

  static std::vector<char>& thread_scratch() {
    thread_local std::vector<char> scratch;
    return scratch;
  }

  std::vector<char>& scratch_;
  char* p_ = nullptr;
  bool had_errors_ = false;
};

// The loop the multi-byte decoders share. `Codec` supplies, as static members:
//   single(b, out)        for a byte of 0x80..0xFF: false when it starts a
//                         sequence, else writes what it stands for;
//   pair(lead, trail)     the code point of a two-byte sequence, 0 for none;
//   special(in, i, out)   for a lead at i with at least one byte after it:
//                         handles a sequence that is not a plain pair, writing
//                         its output and returning its length; 0 otherwise.
// A sequence that does not decode gives one U+FFFD for its lead, and its
// second byte is read again on its own when that byte is ASCII.
template <class Codec>
Decoded decode_multi_byte(ByteView in) {
  Utf8Sink out(in.size());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t b = in[i];
    if (b < 0x80) {
      i = out.ascii_run(in, i);
      continue;
    }
    if (Codec::single(b, out)) {
      ++i;
      continue;
    }
    if (i + 1 >= n) {
      out.error();
      break;
    }
    if (const std::size_t length = Codec::special(in, i, out)) {
      i += length;
      continue;
    }
    const std::uint8_t t = in[i + 1];
    const char32_t cp = Codec::pair(b, t);
    if (cp != 0) {
      out.code_point(cp);
      i += 2;
      continue;
    }
    out.error();
    i += t < 0x80 ? 1 : 2;
  }
  return std::move(out).finish();
}

// Defaults for codecs without bytes of their own outside the lead range and
// without sequences other than plain pairs.
struct PlainPairs {
  static bool single(std::uint8_t b, Utf8Sink& out) {
    if (b >= 0x81 && b <= 0xFE) return false;
    out.error();
    return true;
  }
  static std::size_t special(ByteView, std::size_t, Utf8Sink&) { return 0; }
};

struct ShiftJis {
  static bool single(std::uint8_t b, Utf8Sink& out) {
    if (b == 0x80) {
      out.code_point(0x80);
    } else if (b >= 0xA1 && b <= 0xDF) {
      out.code_point(0xFF61 - 0xA1 + b);
    } else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
      return false;
    } else {
      out.error();
    }
    return true;
  }
  static std::size_t special(ByteView, std::size_t, Utf8Sink&) { return 0; }
  static char32_t pair(std::uint8_t b, std::uint8_t t) {
    if (!((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC))) return 0;
    const unsigned lead_offset = b < 0xA0 ? 0x81 : 0xC1;
    const unsigned offset = t < 0x7F ? 0x40 : 0x41;
    const unsigned pointer = (b - lead_offset) * 188 + t - offset;
    // The user-defined area maps straight onto the Private Use Area.
    if (pointer >= 8836 && pointer <= 10715) return 0xE000 - 8836 + pointer;
    return pointer < tables::kJis0208Size ? tables::kJis0208[pointer] : 0;
  }
};

char32_t gb18030_range_code_point(std::uint32_t pointer) {
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
  if (pointer == 7457) return 0xE7C7;  // the one exception to the ranges
  const auto* begin = tables::kGb18030RangePointers;
  const auto* end = begin + tables::kGb18030RangesSize;
  const auto* it = std::upper_bound(begin, end, pointer);  // first entry is pointer 0
  const std::size_t k = static_cast<std::size_t>(it - begin) - 1;
  return tables::kGb18030RangeCodePoints[k] + (pointer - tables::kGb18030RangePointers[k]);
}

struct Gb18030 {
  static bool is_digit(std::uint8_t c) { return c >= 0x30 && c <= 0x39; }
  static bool is_lead(std::uint8_t b) { return b >= 0x81 && b <= 0xFE; }
  static bool single(std::uint8_t b, Utf8Sink& out) {
    if (b == 0x80) {
      out.code_point(0x20AC);
    } else if (b == 0xFF) {
      out.error();
    } else {
      return false;
    }
    return true;
  }
  // The four-byte form. Cut off by the end, it gives one U+FFFD that ends the
  // text; a third or fourth byte that does not fit makes it a failed pair, so
  // the digit and what follows are read again.
  static std::size_t special(ByteView in, std::size_t i, Utf8Sink& out) {
    const std::size_t n = in.size();
    const std::uint8_t b2 = in[i + 1];
    if (!is_digit(b2)) return 0;
    if (i + 2 >= n) {
      out.error();
      return n - i;
    }
    const std::uint8_t b3 = in[i + 2];
    if (!is_lead(b3)) return 0;
    if (i + 3 >= n) {
      out.error();
      return n - i;
    }
    const std::uint8_t b4 = in[i + 3];
    if (!is_digit(b4)) return 0;
    const std::uint32_t pointer =
        (in[i] - 0x81u) * 12600 + (b2 - 0x30u) * 1260 + (b3 - 0x81u) * 10 + (b4 - 0x30u);
    const char32_t cp = gb18030_range_code_point(pointer);
    if (cp != 0) {
      out.code_point(cp);
    } else {
      out.error();
    }
    return 4;
  }
  static char32_t pair(std::uint8_t b, std::uint8_t t) {
    if (!((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE))) return 0;
    const unsigned offset = t < 0x7F ? 0x40 : 0x41;
    const unsigned pointer = (b - 0x81u) * 190 + (t - offset);
    return pointer < tables::kGb18030Size ? tables::kGb18030[pointer] : 0;
  }
};

struct Big5 : PlainPairs {
  // Four pointers (lead 0x88) stand for a letter followed by a combining mark.
  static std::size_t special(ByteView in, std::size_t i, Utf8Sink& out) {
    if (in[i] != 0x88) return 0;
    const std::uint8_t t = in[i + 1];
    if (t != 0x62 && t != 0x64 && t != 0xA3 && t != 0xA5) return 0;
    out.code_point(t < 0x80 ? 0x00CA : 0x00EA);
    out.code_point(t == 0x62 || t == 0xA3 ? 0x0304 : 0x030C);
    return 2;
  }
  static char32_t pair(std::uint8_t b, std::uint8_t t) {
    if (!((t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE))) return 0;
    const unsigned offset = t < 0x7F ? 0x40 : 0x62;
    const unsigned pointer = (b - 0x81u) * 157 + (t - offset);
    if (pointer >= tables::kBig5Size || tables::kBig5[pointer] == 0) return 0;
    const bool plane2 = (tables::kBig5Plane2[pointer / 32] >> (pointer % 32)) & 1u;
    return (plane2 ? 0x20000u : 0u) | tables::kBig5[pointer];
  }
};

struct EucKr : PlainPairs {
  static char32_t pair(std::uint8_t b, std::uint8_t t) {
    if (t < 0x41 || t > 0xFE) return 0;
    const unsigned pointer = (b - 0x81u) * 190 + (t - 0x41u);
    return pointer < tables::kEucKrSize ? tables::kEucKr[pointer] : 0;
  }
};

Decoded decode_windows1251(ByteView in) {
  Utf8Sink out(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const std::uint8_t b = in[i];
    if (b < 0x80) {
      i = out.ascii_run(in, i);
      continue;
    }
    const char32_t cp = tables::kWindows1251[b - 0x80];
    if (cp != 0) {
      out.code_point(cp);
    } else {
      out.error();
    }
    ++i;
  }
  return std::move(out).finish();
}

Decoded decode_utf8(ByteView in) {
  Utf8Sink out(in.size());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    if (in[i] < 0x80) {
      i = out.ascii_run(in, i);
      continue;
    }
    // A byte that does not continue a sequence starts the next one.
    const Utf8Step step = utf8_step(in.data() + i, n - i);
    if (step.valid) {
      out.code_point(utf8_value(in.data() + i, step.length));
    } else {
      out.error();
    }
    i += step.length;
  }
  return std::move(out).finish();
}

Decoded decode_utf16(ByteView in, bool big_endian) {
  Utf8Sink out(in.size());
  const std::size_t n = in.size();
  std::size_t i = 0;
  const auto unit_at = [&](std::size_t k) -> char32_t {
    return big_endian ? (in[k] << 8) | in[k + 1] : (in[k + 1] << 8) | in[k];
  };
  while (i < n) {
    if (i + 1 >= n) {
      out.error();  // a lone final byte
      break;
    }
    const char32_t unit = unit_at(i);
    i += 2;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out.error();
      continue;
    }
    if (unit < 0xD800 || unit > 0xDBFF) {
      out.code_point(unit);
      continue;
    }
    // A lead surrogate: the next unit must be a trail surrogate, otherwise
    // that unit is read again on its own.
    if (i + 1 >= n) {
      out.error();
      break;
    }
    const char32_t trail = unit_at(i);
    if (trail >= 0xDC00 && trail <= 0xDFFF) {
      out.code_point(0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00));
      i += 2;
    } else {
      out.error();
    }
  }
  return std::move(out).finish();
}

}  // namespace

Decoded whatwg_decode(Codec codec, ByteView bytes) {
  switch (codec) {
    case Codec::ShiftJis:
      return decode_multi_byte<ShiftJis>(bytes);
    case Codec::Gb18030:
    case Codec::Gbk:
      return decode_multi_byte<Gb18030>(bytes);
    case Codec::Big5:
      return decode_multi_byte<Big5>(bytes);
    case Codec::EucKr:
      return decode_multi_byte<EucKr>(bytes);
    case Codec::Windows1251:
      return decode_windows1251(bytes);
    case Codec::Utf8:
      return decode_utf8(bytes);
    case Codec::Utf16Le:
      return decode_utf16(bytes, false);
    case Codec::Utf16Be:
      return decode_utf16(bytes, true);
  }
  return decode_utf8(bytes);
}

Decoded whatwg_decode_with_bom(Codec fallback, ByteView bytes) {
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    return decode_utf8(bytes.subspan(3));
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    return decode_utf16(bytes.subspan(2), false);
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    return decode_utf16(bytes.subspan(2), true);
  }
  return whatwg_decode(fallback, bytes);
}

}  // namespace quorel
