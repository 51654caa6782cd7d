/*
 * Walks a decoded script's instructions in order, adding the text of each text instruction to one
 * buffer and ending a line at each return, exit, system call or message id. Newlines are kept, but
 * only one in a row. Each line ends through push_script_line.
 */
#include "runtime/script_lines.h"

#include "encoding/unicode.h"
#include "runtime/translation/speaker_split.h"
#include "script/opcode.h"

namespace quorel {

namespace {

bool is_blank(std::string_view utf8) { return trim_white_space(utf8).empty(); }

}  // namespace

void push_script_line(std::string& buffer, std::vector<std::string>& lines) {
  // Only the body is compared and kept, so two lines that differ only in what split_speaker_body
  // separates from the body count as a repeat.
  SpeakerBody split = split_speaker_body(buffer);
  buffer.clear();
  if (!has_letter(split.body)) return;
  // Only the line just before is checked, so a body repeated after another line is kept again.
  if (!lines.empty() && lines.back() == split.body) return;
  lines.push_back(std::move(split.body));
}

std::vector<std::string> collect_script_lines(const MesScript& script, TextEncoding encoding) {
  std::vector<std::string> lines;
  auto decoded = decode_all(script.bytecode, script.layout);
  if (!decoded) return lines;
  std::string buffer;
  for (const Instr& in : *decoded) {
    // Checked before each instruction, so the result holds at most 4096 lines. The break comes
    // right after the push that reached that count, and that push has already emptied the buffer,
    // so the final push adds nothing.
    if (lines.size() > kScriptLineCollectionLimit) break;
    switch (in.kind) {
      case OpKind::Ret:
      case OpKind::Exit:
      case OpKind::Syscall:
      case OpKind::MsgId:
        if (!is_blank(buffer)) push_script_line(buffer, lines);
        break;
      case OpKind::TextJis:
        // Only the two-table layout has its kana codes expanded before decoding.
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
        // A newline on an empty buffer or after another newline is dropped, so a line never starts
        // with one or holds two in a row.
        if (!buffer.empty() && !buffer.ends_with('\n')) buffer += '\n';
        break;
      default:
        break;
    }
  }
  // Text after the last ending instruction still makes a line.
  if (!is_blank(buffer)) push_script_line(buffer, lines);
  return lines;
}

}  // namespace quorel
