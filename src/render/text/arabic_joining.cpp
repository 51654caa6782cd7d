/*
 * Shapes Arabic text into presentation forms. The UTF-8 input is decoded to code points. Each
 * letter known to arabic_forms becomes its isolated, final, initial or medial form, chosen from
 * its neighbours, and a lam before one of four alef letters becomes a single ligature. Combining
 * marks pass through and are skipped when neighbours are sought; ZWJ and ZWNJ steer joining and
 * are dropped from the output.
 */
#include "render/text/arabic_joining.h"

#include <vector>

#include "encoding/unicode.h"
#include "render/text/bidi.h"

namespace quorel {
namespace {

constexpr char32_t kZwnj = 0x200C;
constexpr char32_t kZwj = 0x200D;
constexpr char32_t kHamza = 0x0621;
constexpr char32_t kLam = 0x0644;
constexpr char32_t kTatweel = 0x0640;

// Forms follow the isolated one: final is +1, and dual-joining letters add initial +2 and medial
// +3. Example: 0x0628 gives 0xFE8F, 0xFE90, 0xFE91, 0xFE92.
ArabicForms right_joining(char32_t isolated) { return {isolated, isolated + 1, {}, {}}; }
ArabicForms dual_joining(char32_t isolated) {
  return {isolated, isolated + 1, isolated + 2, isolated + 3};
}

// Does the letter at i join to the character before it?
bool joins_backwards(const std::u32string& c, std::size_t i) {
  // Only a dual-joining letter before counts, so a letter after a right-joining one starts a new
  // join.
  std::size_t j = i;
  while (j > 0) {
    const char32_t prev = c[--j];
    if (is_combining_mark(prev)) continue;
    if (prev == kZwj) return true;
    if (prev == kZwnj) return false;
    const auto forms = arabic_forms(prev);
    return forms.has_value() && forms->dual_joining();
  }
  return false;
}

// Is the letter at i cut off from the character after it? Hamza joins to
// neither side, so it cuts the join like a non-letter.
bool cut_forwards(const std::u32string& c, std::size_t i) {
  for (std::size_t j = i + 1; j < c.size(); ++j) {
    const char32_t next = c[j];
    if (is_combining_mark(next)) continue;
    if (next == kZwj) return false;
    if (next == kZwnj || next == kHamza) return true;
    // Any letter with forms counts here; whether the current letter can join forward is settled by
    // its missing initial or medial form.
    return !arabic_forms(next).has_value();
  }
  return true;
}

std::optional<char32_t> lam_alef_ligature(char32_t alef) {
  switch (alef) {
    case 0x0622:
      // Each result is the ligature's isolated form; its final form is one higher.
      return 0xFEF5;
    case 0x0623:
      return 0xFEF7;
    case 0x0625:
      return 0xFEF9;
    case 0x0627:
      return 0xFEFB;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<ArabicForms> arabic_forms(char32_t c) {
  if (c < 0x0621 || c > 0x06CC) return std::nullopt;
  switch (c) {
    case 0x0621:
      return ArabicForms{0xFE80, 0xFE80, {}, {}};
    case 0x0622:
      return right_joining(0xFE81);
    case 0x0623:
      return right_joining(0xFE83);
    case 0x0624:
      return right_joining(0xFE85);
    case 0x0625:
      return right_joining(0xFE87);
    case 0x0626:
      return dual_joining(0xFE89);
    case 0x0627:
      return right_joining(0xFE8D);
    case 0x0628:
      return dual_joining(0xFE8F);
    case 0x0629:
      return right_joining(0xFE93);
    case kTatweel:
      return ArabicForms{kTatweel, kTatweel, kTatweel, kTatweel};
    case 0x0648:
      return right_joining(0xFEED);
    case 0x0649:
      return right_joining(0xFEEF);
    case 0x064A:
      return dual_joining(0xFEF1);
    case 0x067E:
      return dual_joining(0xFB56);
    case 0x0686:
      return dual_joining(0xFB7A);
    case 0x0698:
      return right_joining(0xFB8A);
    case 0x06A9:
      return dual_joining(0xFB8E);
    case 0x06AF:
      return dual_joining(0xFB92);
    case 0x06CC:
      return dual_joining(0xFBFC);
    default:
      break;
  }
  // Runs with evenly spaced forms: 0x062B gives 0xFE95 + 4 = 0xFE99.
  if (c >= 0x062A && c <= 0x062E) return dual_joining(0xFE95 + 4 * (c - 0x062A));
  if (c >= 0x062F && c <= 0x0632) return right_joining(0xFEA9 + 2 * (c - 0x062F));
  if (c >= 0x0633 && c <= 0x063A) return dual_joining(0xFEB1 + 4 * (c - 0x0633));
  if (c >= 0x0641 && c <= 0x0647) return dual_joining(0xFED1 + 4 * (c - 0x0641));
  return std::nullopt;
}

std::string arabic_join(std::string_view text) {
  std::u32string c;
  c.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) c.push_back(utf8_next(text, pos));

  std::string out;
  // Arabic letters take two UTF-8 bytes and presentation forms take three, hence 1.5 times the
  // input length.
  out.reserve(text.size() + text.size() / 2);
  for (std::size_t i = 0; i < c.size(); ++i) {
    const char32_t ch = c[i];
    if (ch == kZwnj || ch == kZwj) continue;
    if (ch == kLam) {
      std::size_t a = i + 1;
      while (a < c.size() && is_combining_mark(c[a])) ++a;
      if (a < c.size()) {
        if (const auto ligature = lam_alef_ligature(c[a])) {
          // Marks between the lam and the alef follow the ligature, and i jumps to the alef so it
          // is not shaped again.
          utf8_append(out, *ligature + (joins_backwards(c, i) ? 1 : 0));
          for (std::size_t m = i + 1; m < a; ++m) utf8_append(out, c[m]);
          i = a;
          continue;
        }
      }
    }
    const auto forms = arabic_forms(ch);
    if (!forms) {
      utf8_append(out, ch);
      continue;
    }
    const bool back = joins_backwards(c, i);
    const bool cut = cut_forwards(c, i);
    char32_t form = forms->isolated;
    // A right-joining letter has no medial or initial form, so the fallbacks give final and
    // isolated.
    if (back && !cut) {
      form = forms->medial.value_or(forms->final_form);
    } else if (back) {
      form = forms->final_form;
    } else if (!cut) {
      form = forms->initial.value_or(forms->isolated);
    }
    utf8_append(out, form);
  }
  return out;
}

}  // namespace quorel
