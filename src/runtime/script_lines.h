// The text lines of a loaded script, in order, for live translation to look
// ahead into when a dialogue is shown.
#pragma once

#include <string>
#include <vector>

#include "encoding/encoding.h"
#include "runtime/translation/translation_key.h"
#include "script/mes.h"

namespace quorel {

// The collection stops once it holds more lines than this.
inline constexpr std::size_t kScriptLineCollectionLimit = 4095;

// Lines gathered from the text instructions up to each RET, EXIT, SYSCALL or
// MSG_ID; empty for a script that does not decode.
std::vector<std::string> collect_script_lines(const MesScript& script, TextEncoding encoding);

// Ends the line in `buffer`: its body goes to `lines` when it holds a letter
// and differs from the last line; the buffer is emptied.
void push_script_line(std::string& buffer, std::vector<std::string>& lines);

}  // namespace quorel
