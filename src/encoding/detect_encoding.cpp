// Statistical guess of a game's script encoding from its text operands:
// byte-pattern counters for Shift_JIS, GBK, EUC-KR and windows-1251, a UTF-8
// validity test, and a decoding pass to settle Chinese against Korean.
#include <algorithm>

#include "encoding/encoding.h"
#include "encoding/unicode.h"
#include "encoding/whatwg.h"

namespace quorel {
namespace {

// Totals over every string that has a high byte. Each count_* pass reads the same bytes under its
// own encoding, so one string adds to every family of counters.
struct Counters {
  std::int64_t strings = 0;          // N
  std::int64_t valid_utf8 = 0;       // V
  std::int64_t utf8_non_ascii = 0;   // P
  std::int64_t utf8_in_scripts = 0;  // R

  std::int64_t sjis_symbols = 0, kana = 0, long_halfwidth = 0, sjis_errors = 0;

  std::int64_t gb_punct = 0, gb_hanzi = 0, gbk_only = 0, dbcs_odd = 0, dbcs_errors = 0;
  std::int64_t hangul = 0, spaced_hangul = 0;

  std::int64_t cyr_lower = 0, cyr_upper = 0, cyr_high = 0, cyr_other = 0, cyr_vowels = 0;
  std::int64_t cyr_clean = 0, cyr_spaced = 0;
};

// Ranges for Cyrillic, Hangul jamo, part of general punctuation, CJK symbols and kana,
// compatibility jamo, CJK ideographs, Hangul syllables and fullwidth forms.
bool in_utf8_scripts(char32_t cp) {
  return (cp >= 0x0400 && cp <= 0x04FF) || (cp >= 0x1100 && cp <= 0x11FF) ||
         (cp >= 0x2010 && cp <= 0x203B) || (cp >= 0x3000 && cp <= 0x30FF) ||
         (cp >= 0x3130 && cp <= 0x318F) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
         (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xFF00 && cp <= 0xFFEF);
}

// A string that is not valid UTF-8 adds nothing. A valid one adds one to valid_utf8, then counts
// each non-ASCII code point and those of them inside the script ranges.
void count_utf8(Counters& c, const Bytes& s) {
  const std::string_view text(reinterpret_cast<const char*>(s.data()), s.size());
  if (!is_valid_utf8(text)) return;
  ++c.valid_utf8;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = utf8_next(text, pos);
    if (cp <= 0x7F) continue;
    ++c.utf8_non_ascii;
    if (in_utf8_scripts(cp)) ++c.utf8_in_scripts;
  }
}

// A lead of 0x81-0x9F or 0xE0-0xEF followed by a trail of 0x40-0x7E or 0x80-0xFC is one character.
// Lead 0x81 with a trail below 0xAD counts as a symbol; 0x83 40-96 and 0x82 9F-F1 count as kana. A
// byte that does not start such a pair is half-width katakana when in 0xA1-0xDF, else an error.
void count_sjis(Counters& c, const Bytes& s) {
  std::int64_t run = 0;  // consecutive half-width katakana
  std::size_t i = 0;
  while (i < s.size()) {
    const std::uint8_t b = s[i];
    if (b < 0x80) {
      run = 0;
      ++i;
      continue;
    }
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
    if (lead && i + 1 < s.size()) {
      const std::uint8_t t = s[i + 1];
      if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) {
        if (b == 0x81 && t < 0xAD) ++c.sjis_symbols;
        if ((b == 0x83 && t >= 0x40 && t <= 0x96) || (b == 0x82 && t >= 0x9F && t <= 0xF1)) {
          ++c.kana;
        }
        run = 0;
        i += 2;
        continue;
      }
    }
    if (b >= 0xA1 && b <= 0xDF) {
      // Only the fourth and later half-width bytes in a row count, so a run of six adds three.
      // ASCII, a valid pair or an error resets the run.
      if (run >= 3) ++c.long_halfwidth;
      ++run;
    } else {
      ++c.sjis_errors;
      run = 0;
    }
    ++i;
  }
}

// One pass serves both GBK and EUC-KR, since both use the lead range 0x81-0xFE. A pair needs a
// trail of 0x40 or above that is neither 0x7F nor 0xFF.
void count_dbcs(Counters& c, const Bytes& s) {
  bool space_after_hangul = false;
  bool after_hangul = false;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::uint8_t b = s[i];
    if (b < 0x80) {
      // A run of spaces right after a Hangul pair keeps both flags set, so the next Hangul pair
      // counts as spaced. Any other ASCII byte clears both flags.
      space_after_hangul = b == ' ' && after_hangul;
      after_hangul = space_after_hangul;
      ++i;
      continue;
    }
    if (b != 0x80 && b != 0xFF && i + 1 < s.size()) {
      const std::uint8_t t = s[i + 1];
      if (t >= 0x40 && t != 0x7F && t != 0xFF) {
        bool hangul_row = false;
        // Rows 0xA1 and 0xA3 with a high trail count only as GB punctuation and skip the checks
        // below.
        if ((b == 0xA1 || b == 0xA3) && t > 0xA0) {
          ++c.gb_punct;
        } else {
          if (b >= 0xB0 && b <= 0xD7 && t > 0xA0) ++c.gb_hanzi;
          if (b == 0xC9) {
            ++c.gbk_only;
          } else if (b > 0xC6 && t <= 0xA0) {
            ++c.gbk_only;
          }
          if (b == 0xC9 || t == 0x40) ++c.dbcs_odd;
          // Rows 0xB0-0xC8 with a high trail count as both gb_hanzi and hangul. The two counts are
          // told apart only by the weights below and by the decoding pass.
          if (b >= 0xB0 && b <= 0xC8 && t > 0xA0) {
            ++c.hangul;
            if (space_after_hangul) ++c.spaced_hangul;
            hangul_row = true;
          }
        }
        space_after_hangul = false;
        after_hangul = hangul_row;
        i += 2;
        continue;
      }
    }
    // A byte that does not start a valid pair costs 8 in the GBK score through dbcs_errors and 8
    // in the Korean score through dbcs_odd.
    ++c.dbcs_errors;
    ++c.dbcs_odd;
    space_after_hangul = false;
    after_hangul = false;
    ++i;
  }
}

bool is_cyr_letter(std::uint8_t g) { return g == 0xA8 || g == 0xB8 || g >= 0xC0; }

bool is_cyr_vowel(std::uint8_t g) {
  switch (g) {
    case 0xA8:
    case 0xB8:
    case 0xC0:
    case 0xC5:
    case 0xC8:
    case 0xCE:
    case 0xD3:
    case 0xDB:
    case 0xDD:
    case 0xDE:
    case 0xDF:
    case 0xE0:
    case 0xE5:
    case 0xE8:
    case 0xEE:
    case 0xF3:
    case 0xFB:
    case 0xFD:
    case 0xFE:
    case 0xFF:
      return true;
    default:
      return false;
  }
}

// Reads each run of high bytes as windows-1251. 0xB8 and bytes from 0xE0 up count as lowercase
// (from 0xF0 up also as cyr_high), and 0xA8 and 0xC0-0xDF count as uppercase. Eight listed bytes
// pass without a count. Any other byte adds to cyr_other and marks the run unclean; a run with no
// such byte adds its whole length to cyr_clean.
void count_cp1251(Counters& c, const Bytes& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] < 0x80) {
      // A space between two letter bytes, as between Cyrillic words, counts in cyr_spaced.
      if (s[i] == ' ' && i > 0 && i + 1 < s.size() && is_cyr_letter(s[i - 1]) &&
          is_cyr_letter(s[i + 1])) {
        ++c.cyr_spaced;
      }
      ++i;
      continue;
    }
    const std::size_t start = i;
    bool clean = true;
    for (; i < s.size() && s[i] >= 0x80; ++i) {
      const std::uint8_t g = s[i];
      if (g == 0xB8 || g >= 0xE0) {
        ++c.cyr_lower;
        if (g >= 0xF0) ++c.cyr_high;
      } else if (g >= 0xC0 || g == 0xA8) {
        ++c.cyr_upper;
      } else {
        switch (g) {
          case 0x85:
          case 0x93:
          case 0x94:
          case 0x96:
          case 0x97:
          case 0xAB:
          case 0xB9:
          case 0xBB:
            break;
          default:
            ++c.cyr_other;
            clean = false;
        }
      }
      if (is_cyr_vowel(g)) ++c.cyr_vowels;
    }
    if (clean) c.cyr_clean += static_cast<std::int64_t>(i - start);
  }
}

bool is_common_korean(char32_t cp) {
  static constexpr char32_t kCommon[] = {
      U'가', U'각', U'감', U'같', U'거', U'것', U'고', U'그', U'기', U'까', U'나', U'내',
      U'네', U'녕', U'는', U'늘', U'니', U'님', U'다', U'대', U'도', U'라', U'로', U'를',
      U'리', U'마', U'만', U'말', U'무', U'보', U'사', U'생', U'서', U'선', U'세', U'수',
      U'시', U'아', U'안', U'야', U'어', U'없', U'에', U'오', U'요', U'우', U'은', U'을',
      U'의', U'이', U'일', U'있', U'자', U'정', U'좋', U'죄', U'지', U'하', U'한', U'해'};
  return std::find(std::begin(kCommon), std::end(kCommon), cp) != std::end(kCommon);
}

bool is_common_chinese(char32_t cp) {
  static constexpr char32_t kCommon[] = {
      U'一', U'上', U'下', U'不', U'个', U'中', U'为', U'么', U'也', U'了', U'人', U'什', U'他',
      U'以', U'们', U'休', U'会', U'你', U'先', U'出', U'到', U'去', U'可', U'后', U'吗', U'吧',
      U'呢', U'和', U'啊', U'国', U'在', U'地', U'坐', U'大', U'天', U'她', U'子', U'家', U'对',
      U'就', U'年', U'得', U'息', U'我', U'时', U'是', U'有', U'来', U'生', U'的', U'真', U'着',
      U'而', U'能', U'自', U'要', U'说', U'请', U'谢', U'过', U'还', U'这', U'那', U'里'};
  return std::find(std::begin(kCommon), std::end(kCommon), cp) != std::end(kCommon);
}

bool is_chinese_punctuation(char32_t cp) {
  switch (cp) {
    case U'“':
    case U'”':
    case U'、':
    case U'。':
    case U'〈':
    case U'〉':
    case U'《':
    case U'》':
    case U'！':
    case U'，':
    case U'？':
      return true;
    default:
      return false;
  }
}

// Scores of the decoding pass; `syllables` counts decoded Hangul syllables.
struct DecodeScores {
  std::int64_t korean = 0;
  std::int64_t chinese = 0;
  std::int64_t syllables = 0;
};

// Decodes the string both as EUC-KR and as GB18030 and scores each result. Korean gains 6 per
// common syllable, 3 per other syllable and 2 per compatibility jamo, and loses 2 per CJK
// ideograph and 12 per U+FFFD. Chinese gains 6 per common ideograph and 2 per other ideograph or
// listed punctuation mark, and loses 12 per U+FFFD. One replacement character outweighs two common
// characters.
void score_decodes(DecodeScores& d, const Bytes& s) {
  const std::string korean = whatwg_decode_with_bom(Codec::EucKr, s).text;
  std::size_t pos = 0;
  while (pos < korean.size()) {
    const char32_t cp = utf8_next(korean, pos);
    if (is_common_korean(cp)) {
      d.korean += 6;
      ++d.syllables;
    } else if (cp >= 0xAC00 && cp <= 0xD7AF) {
      d.korean += 3;
      ++d.syllables;
    } else if (cp >= 0x3130 && cp <= 0x318F) {
      d.korean += 2;
    } else if (cp >= 0x4E00 && cp <= 0x9FFF) {
      d.korean -= 2;
    } else if (cp == 0xFFFD) {
      d.korean -= 12;
    }
  }
  const std::string chinese = whatwg_decode_with_bom(Codec::Gb18030, s).text;
  pos = 0;
  while (pos < chinese.size()) {
    const char32_t cp = utf8_next(chinese, pos);
    if (cp == 0xFFFD) {
      d.chinese -= 12;
    } else if (is_common_chinese(cp)) {
      d.chinese += 6;
    } else if (cp >= 0x4E00 && cp <= 0x9FFF) {
      d.chinese += 2;
    } else if (is_chinese_punctuation(cp)) {
      d.chinese += 2;
    }
  }
}

bool has_high_byte(const Bytes& s) {
  return std::any_of(s.begin(), s.end(), [](std::uint8_t b) { return b >= 0x80; });
}

}  // namespace

// Strings with no high byte carry no sign of an encoding, so they are skipped; when none is left
// the result is Shift_JIS.
TextEncoding detect_text_encoding(const std::vector<Bytes>& strings) {
  Counters c;
  for (const Bytes& s : strings) {
    if (!has_high_byte(s)) continue;
    ++c.strings;
    count_utf8(c, s);
    count_sjis(c, s);
    count_dbcs(c, s);
    count_cp1251(c, s);
  }
  if (c.strings == 0) return TextEncoding::ShiftJis;

  // UTF-8 needs at least 95% of the counted strings valid, more than three non-ASCII code points,
  // and at least 70% of those in the script ranges. With 20 strings, 19 must be valid.
  if (100 * c.valid_utf8 >= 95 * c.strings && c.utf8_non_ascii > 3 &&
      100 * c.utf8_in_scripts >= 70 * c.utf8_non_ascii) {
    return TextEncoding::Utf8;
  }

  // windows-1251 needs more than three letters, at least one vowel, and at most one other byte per
  // five letters. It also needs a clean run, a spaced pair or at least two cyr_high bytes. With 30
  // letters that allows at most 6 other bytes, fewer than 8 kana, and fewer than 10 Hangul or
  // Hanzi pairs.
  const std::int64_t letters = c.cyr_lower + c.cyr_upper;
  if (letters > 3 && c.cyr_vowels > 0 && letters >= 5 * c.cyr_other &&
      (c.cyr_clean > 0 || c.cyr_spaced > 0 || c.cyr_high > 1) && 4 * c.kana < letters &&
      3 * c.hangul < letters && 3 * c.gb_hanzi < letters) {
    return TextEncoding::Cp1251;
  }

  const std::int64_t sjis =
      3 * c.sjis_symbols + 5 * c.kana - 4 * c.long_halfwidth - 8 * c.sjis_errors;
  const std::int64_t gbk = 5 * c.gb_punct + 4 * c.gbk_only + 3 * c.gb_hanzi - 8 * c.dbcs_errors;
  const std::int64_t korean = 3 * c.hangul + 4 * c.spaced_hangul - 8 * c.dbcs_odd;
  // Shift_JIS wins outright when its score is at least both others, when three or fewer Hanzi, GB
  // punctuation and Hangul pairs were seen in total, or when four times the kana reaches the
  // larger of the Hanzi and Hangul counts. So 10 kana against 40 Hanzi still means Shift_JIS.
  if ((sjis >= korean && sjis >= gbk) || c.gb_hanzi + c.gb_punct + c.hangul <= 3 ||
      4 * c.kana >= std::max(c.gb_hanzi, c.hangul)) {
    return TextEncoding::ShiftJis;
  }

  DecodeScores d;
  // The decoding scores start from the pair-level evidence, so spaced Hangul favours Korean and
  // gbk_only pairs favour Chinese.
  d.korean = 6 * c.spaced_hangul;
  d.chinese = 5 * c.gbk_only;
  for (const Bytes& s : strings) {
    if (has_high_byte(s)) score_decodes(d, s);
  }
  // EUC-KR needs more than two decoded syllables and a Korean score above the Chinese one.
  // Otherwise GBK needs more than three GB pairs and a GBK score above Shift_JIS; anything else
  // falls back to Shift_JIS.
  if (d.syllables > 2 && d.chinese < d.korean) return TextEncoding::EucKr;
  if (c.gb_hanzi + c.gb_punct > 3 && sjis < gbk) return TextEncoding::Gbk;
  return TextEncoding::ShiftJis;
}

}  // namespace quorel
