#include "runtime/script_lines.h"

#include "encoding/unicode.h"
#include "runtime/neighbour_states.h"
#include "script/opcode.h"

namespace quorel {

namespace {

bool is_blank(std::string_view utf8) { return trim_white_space(utf8).empty(); }

// Punctuation, symbols and marks below the letters of the scripts games use;
// everything else from U+00AA up counts as a letter.
bool is_non_letter_symbol(char32_t cp) {
  if (cp >= 0xAB && cp <= 0xBF) return cp != 0xB5 && cp != 0xBA;
  if (cp == 0xD7 || cp == 0xF7) return true;
  if (cp >= 0x2000 && cp <= 0x2BFF) return true;   // punctuation, symbols, arrows, shapes
  if (cp >= 0x3000 && cp <= 0x3004) return true;   // CJK punctuation
  if (cp >= 0x3008 && cp <= 0x3020) return true;   // CJK brackets and marks
  if (cp >= 0xFE30 && cp <= 0xFE4F) return true;   // CJK compatibility forms
  if (cp >= 0xFF00 && cp <= 0xFF20) return true;   // full-width punctuation and digits
  if (cp >= 0xFF3B && cp <= 0xFF40) return true;
  if (cp >= 0xFF5B && cp <= 0xFF65) return true;
  if (cp >= 0x1F000) return true;                   // emoji and pictographs
  return is_white_space(cp) || cp == 0xFFFD;
}

}  // namespace

bool has_letter(std::string_view utf8) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t cp = utf8_next(utf8, pos);
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z')) return true;
    if (cp >= 0xAA && !is_non_letter_symbol(cp)) return true;
  }
  return false;
}

void push_script_line(std::string& buffer, std::vector<std::string>& lines) {
  SpeakerBody split = split_speaker_body(buffer);
  buffer.clear();
  if (!has_letter(split.body)) return;
  if (!lines.empty() && lines.back() == split.body) return;
  lines.push_back(std::move(split.body));
}

std::vector<std::string> collect_script_lines(const MesScript& script, TextEncoding encoding) {
  std::vector<std::string> lines;
  auto decoded = decode_all(script.bytecode, script.layout);
  if (!decoded) return lines;
  std::string buffer;
  for (const Instr& in : *decoded) {
    if (lines.size() > kScriptLineCollectionLimit) break;
    switch (in.kind) {
      case OpKind::Ret:
      case OpKind::Exit:
      case OpKind::Syscall:
      case OpKind::MsgId:
        if (!is_blank(buffer)) push_script_line(buffer, lines);
        break;
      case OpKind::TextJis:
        if (script.layout == MesLayout::TwoTable) {
          buffer += decode_text(encoding, expand_kana_codes(in.string_operand));
        } else {
          buffer += decode_text(encoding, in.string_operand);
        }
        break;
      case OpKind::TextAscii:
      case OpKind::RawTextSjis:
        buffer += decode_text(encoding, in.string_operand);
        break;
      case OpKind::Newline:
        if (!buffer.empty() && !buffer.ends_with('\n')) buffer += '\n';
        break;
      default:
        break;
    }
  }
  if (!is_blank(buffer)) push_script_line(buffer, lines);
  return lines;
}

}  // namespace quorel
